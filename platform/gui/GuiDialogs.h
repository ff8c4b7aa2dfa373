#pragma once
// The save and open dialogs: the file name, the chosen filter and the default
// extension, shown as Qt's own (non-native) file dialog, whose texts the
// application's translation words and whose types, dates and sizes are
// written the Czech way, in columns wide enough for them; its question
// before replacing a file is as wide as its title. A replaceable hook
// answers in its place, for tests and tools that run without a user. The
// dialog opens in the folder of its file name, else in the folder the
// default folder source names (the open document's).

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class TSaveDialog : public QObject {
    Q_OBJECT
public:
    enum TOpenOption {
        ofOverwritePrompt = 0x1, // ask before replacing an existing file
        ofHideReadOnly = 0x2,    // Qt's dialog has no read-only box: always hidden
        ofEnableSizing = 0x4,    // Qt's dialog is always resizable
    };
    Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
    Q_FLAG(TOpenOptions)

private:
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(TOpenOptions Options READ Options WRITE SetOptions)

public:
    // One filter: its caption and its patterns ("*.html", "*.htm").
    struct TFilterItem {
        QString Caption;
        QStringList Patterns;
    };

    // Answers instead of the dialog: whether it was accepted, and then the
    // file name and the 1-based filter index, taken as they are.
    using TExecuteHook = bool (*)(const TSaveDialog &ADialog, QString &AFileName, int &AFilterIndex);

    explicit TSaveDialog(QObject *AOwner = nullptr);
    ~TSaveDialog() override;

    // "caption|pattern|caption|pattern...", patterns separated by ';'.
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &AValue) { FFilter = AValue; }
    int FilterIndex() const { return FFilterIndex; } // 1-based
    void SetFilterIndex(int AValue) { FFilterIndex = AValue; }
    QString DefaultExt() const { return FDefaultExt; } // without the dot
    void SetDefaultExt(const QString &AValue) { FDefaultExt = AValue; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &AValue) { FFileName = AValue; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString &AValue) { FTitle = AValue; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions AValue) { FOptions = AValue; }

    // The folder the dialog opens in (empty: the process's current folder).
    QString StartFolder() const;
    // Names the folder dialogs without a folder of their own open in.
    using TFolderSource = std::function<QString()>;
    static void SetDefaultFolderSource(TFolderSource ASource);

    // The filters of Filter in order.
    QList<TFilterItem> FilterItems() const;
    // The suffix a name gets under the filter (1-based) when it has none: the
    // extension of the filter's first "*.ext" pattern, else DefaultExt.
    QString FilterSuffix(int AFilterIndex) const;

    // Shows the dialog (or asks the hook); on acceptance sets FileName and
    // FilterIndex and returns true.
    bool Execute(QWidget *AParent = nullptr);

    // Replaces the hook (none: the dialog is shown); returns the previous one.
    static TExecuteHook SetExecuteHook(TExecuteHook AHook);
    static TExecuteHook ExecuteHook();

    // Whether the dialog picks an existing file to open (TOpenDialog).
    bool IsOpenDialog() const { return FOpenMode; }

protected:
    bool FOpenMode = false;

private:
    QString FFilter;
    int FFilterIndex = 1;
    QString FDefaultExt;
    QString FFileName;
    QString FTitle;
    TOpenOptions FOptions = TOpenOptions(ofHideReadOnly | ofEnableSizing);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSaveDialog::TOpenOptions)

// The open dialog: the same settings; the chosen file must exist. The hook of
// TSaveDialog answers for it too (IsOpenDialog tells them apart).
class TOpenDialog : public TSaveDialog {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject *AOwner = nullptr) : TSaveDialog(AOwner) { FOpenMode = true; }
};
