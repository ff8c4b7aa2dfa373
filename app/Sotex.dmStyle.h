#pragma once
// The styles and settings module: the application-wide data module created
// first and destroyed last. It holds the settings file and the state store
// on it (storage, component filer, class repository), the grid styles and
// style sheets, the skin, the image lists and editor items the forms use,
// the localizer, the supplier data kept between documents and the ".bdk"
// file association.
//
// Create it with JxCreateComponent<TdtmStyle>(): the settings file is read,
// then stored layouts of an older version are erased (see DataModuleCreate).
// Deleting it writes the settings file.

#include "RtlComponent.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QFileDialog;
class QIODevice;
class QTranslator;
class TcxCustomGridTableView;
class TcxEditRepository;
class TcxEditRepositoryItem;
class TcxGridBandedTableViewStyleSheet;
class TcxStyle;
class TSaveDialog;
class TdxComponentPrinter;
class TjxCustomCxAction;
class TcxStyleRepository;
class TdtmBDX;
class TImageList;
class TJxCfgStorageIni;
class TJxClassRepository;
class TJxComponentFiler;
class TJxMemIniFile;

class TdtmStyle : public TDataModule {
    Q_OBJECT
    Q_PROPERTY(QObject *BDXModule READ BDXModuleObject WRITE SetBDXModuleObject)
public:
    explicit TdtmStyle(QObject *AOwner = nullptr);
    ~TdtmStyle() override;

    // --- settings and state store ------------------------------------------------
    TJxMemIniFile *mifMain;
    TJxCfgStorageIni *CfgStorageIni;
    TJxClassRepository *ClassRepository;
    TJxComponentFiler *ComponentFiler;
    // The settings file's full name, as decided when it was first needed.
    QString SettingsFileName() const { return FSettingsFileName; }

    // --- looks ----------------------------------------------------------------------
    TcxStyleRepository *StyleRepository;
    TcxStyle *styQuantityChanged;
    TcxStyle *styPumpQuantity;
    TcxStyle *cxStyle1_quantity;
    TcxStyle *cxStyle1_price;
    TcxStyle *cxStyle1_price_total;
    TcxGridBandedTableViewStyleSheet *cxStyleSheet1;
    TcxGridBandedTableViewStyleSheet *cxStyleSheetPrint;
    TcxEditRepository *EditRepository;
    TcxEditRepositoryItem *edrCheckBoxMarkColumn_Multi;
    TcxEditRepositoryItem *edrCalcItem;
    TcxEditRepositoryItem *edrMemoItem;
    TcxEditRepositoryItem *edrHyperLinkURL;
    TcxEditRepositoryItem *edrCheckBoxItemString;
    TcxEditRepositoryItem *edrTextItem;
    // The images of the commands, by index; empty without a GUI application.
    TImageList *ImageList16;
    TImageList *ImageList32;
    // The image of a command in both sizes (the small one on menus and small
    // buttons, the large one on large buttons); empty without the lists. Open,
    // save, save as and print take the desktop's icon theme's image
    // ("document-open", "document-save", "document-save-as", "document-print",
    // looked up when asked, else in Adwaita), the others and any the theme
    // lacks the drawn one.
    QIcon CommandIcon(int AIndex) const;
    // The skin's name; the skin is applied when a QApplication exists.
    static QString SkinName() { return QStringLiteral("UserSkin"); }

    // --- grid actions, export and print -----------------------------------------------
    // The export action's save dialog and the print actions' printer.
    TSaveDialog *dlgSave;
    TdxComponentPrinter *ComponentPrinter;
    // The grid actions (acxDataInsert ... acxLayoutViewShowRecordCaption).
    const std::vector<TjxCustomCxAction *> &GridActions() const { return FGridActions; }
    // The grid action of that name, or nullptr.
    TjxCustomCxAction *GridAction(const QString &AName) const;

    // A non-native open dialog that requires an existing file; made on first
    // use (a QApplication must exist), owned by the module.
    QFileDialog *dlgOpen();

    // --- the open document ----------------------------------------------------------------
    TdtmBDX *BDXModule() const;
    void SetBDXModule(TdtmBDX *AModule);

    // --- operations ---------------------------------------------------------------------------
    // Installs the Czech texts of Qt's dialogs and buttons for the locale 1029
    // (and the Czech locale); any other locale removes them. A translation
    // that cannot be loaded raises "Failed to load Localizer strings".
    void InitializeLocalizer(int ALocale);
    bool LocalizerActive() const { return FLocalizerActive; }
    // Ensures the open document has the bidder's firm (a project firm whose
    // role is exactly "D"; "d" is not it): without one, a firm -1 filled from
    // "Supplier.Info" and its project firm with role "D".
    void CheckSupplierInfo();
    // Stores the bidder's firm of the open document in "Supplier.Info"
    // (its non-empty fields, never docID, firID, firGUID or genID).
    void SaveSupplierInfo();
    // Tests the ".bdk" association and writes it in the user's folders when
    // it is not this program's.
    void CheckFileAssociationBDX();

    // --- handlers ---------------------------------------------------------------------------
    // Around the restore of one stored layout: a grid table view restores in
    // one update bracket, so grouping and sorting apply once.
    void ComponentFilerBeforeRestore(QObject *Sender, QObject *AComponent, QIODevice *AStream);
    void ComponentFilerAfterRestore(QObject *Sender, QObject *AComponent, QIODevice *AStream);
    // Reads the settings file (a file that cannot be read, or one over
    // TJxMemIniFile::MaxFileSize, is told and left as it is: the program
    // goes on with its defaults and never saves over it), then the
    // "Version" rule: without a stored version, or with one older than the
    // executable's, the stored layouts of the forms are erased.
    void DataModuleCreate(QObject *Sender);
    // Writes the settings file (SaveSettingsFile) unless that was done; a
    // failure is shown (the file stays as it was).
    void DataModuleDestroy(QObject *Sender);
    // Writes the settings file now, and not again when the module goes; a
    // file that could not be read is left as it is. A failure raises
    // EFileError (RtlFileErrors.h) and leaves the file as it was.
    void SaveSettingsFile();

    // --- where the settings file is ---------------------------------------------------------
    // The executable's path with ".ini" when the executable's folder is
    // writable, else $XDG_CONFIG_HOME/bdSotex/bdSotex.ini (~/.config without
    // it), its folders made.
    static QString SettingsLocation();
    // A settings file to use instead of the rule (empty: the rule again).
    static void SetSettingsFileOverride(const QString &AFileName);
    // How the rule tests a folder (by creating a file there); nullptr: that test.
    static void SetFolderWritableProbe(std::function<bool(const QString &AFolder)> AProbe);

    // The sections the version rule erases.
    static QStringList VersionedSections();

private:
    QObject *BDXModuleObject() const;
    void SetBDXModuleObject(QObject *AModule);
    void CreateLooks();
    void ApplySkin();
    void GetSettingsFileName(QObject *Sender, QString &AFileName);
    void ReadSettingsFile();
    static void ShowSettingsNotSaved(const QString &AFileName, const QString &AReason);

    QList<QPointer<TcxCustomGridTableView>> FGridInAssigningItems;
    QPointer<QObject> FBDXModule;
    QPointer<QFileDialog> FDlgOpen;
    std::vector<TjxCustomCxAction *> FGridActions;
    QTranslator *Localizer;
    bool FLocalizerActive = false;
    QString FSettingsFileName;
};

// The module while it lives.
extern TdtmStyle *dtmStyle;

// The header and footer functions of prints. The print function library
// offers them in this order; each has a template shown in the header and
// footer editor, a hint and name, and the text that takes the place of its
// "#" in a printed header or footer.
struct TdxHFQuorvelFunction {
    const char *ClassName;
    QString Template;
    QString Name; // also its hint
    QString (*Text)();
};
const std::vector<TdxHFQuorvelFunction> &QuorvelHeaderFooterFunctions();
// Registers the three functions in the print function library (start-up;
// a second call changes nothing).
void RegisterQuorvelHeaderFooterFunctions();
// The texts: the bidder's firm name ("descr" of the firm with role "D"), the
// demand's number and description (its project's "number" and "descr");
// each empty without an open document or the value.
QString SupplierNameFunctionText();
QString DemandNumberFunctionText();
QString DemandDescrFunctionText();

// The class repository text of the module (its stored Items).
QStringList StyleClassRepositoryItems();
