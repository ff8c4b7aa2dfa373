// The styles and settings module, created first and destroyed last: the
// settings file and state store, grid styles, images, editors and the localizer.

#include "Sotex.dmStyle.h"

#include "DesktopEntry.h"

#include "GuiDialogs.h"
#include "RtlFileErrors.h"
#include "cxPrinting.h"
#include "jxCxActions.h"

#include "GuiGraphics.h"
#include "GuiImageList.h"
#include "OsFileAssociation.h"
#include "asBildora.dmBDX.h"
#include "cxEdit.h"
#include "cxGridTableView.h"
#include "cxStyles.h"
#include "jxCfgStorage.h"
#include "jxClassRepository.h"
#include "jxComponentFiler.h"
#include "jxUtils.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTemporaryFile>
#include <QTranslator>

#include <algorithm>

// Set at the start of the module's constructor and cleared by its destructor if it still points to
// that module. The header and footer functions reach the project data through it and return an
// empty text while it is null.
TdtmStyle *dtmStyle = nullptr;

namespace {

const QString SSupplierInfo = QStringLiteral("Supplier.Info");
// Longer than any version text ("65535.65535.65535.65535" has 23 characters).
constexpr qsizetype MaxVersionLength = 64;
// The role that links the bidder's firm to the project in tblProFirm. It is written and looked up
// in this exact form, as the searches are case-sensitive.
const QString SRoleBidder = QStringLiteral("D");

// Fields of the firm that the supplier data never carry.
bool IsExcludedSupplierField(const QString &AName)
{
    // Loading and saving the supplier data both ask this list, so an identifier is neither stored
    // in the settings nor taken from them.
    for (const char *name : {"docID", "firID", "firGUID", "genID"})
        if (AName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString &SettingsOverride()
{
    // Created on first use, so the override can be set before any module exists.
    static QString name;
    return name;
}

std::function<bool(const QString &)> &WritableProbe()
{
    static std::function<bool(const QString &)> probe;
    return probe;
}

bool FolderWritable(const QString &AFolder)
{
    if (WritableProbe())
        return WritableProbe()(AFolder);
    // Tries to create a real file, which also answers for read-only mounts where permission bits
    // alone could mislead. The file is removed when the object goes out of scope.
    QTemporaryFile probe(AFolder + QStringLiteral("/.bdSotex-XXXXXX"));
    return probe.open();
}

// The skin "UserSkin": Fusion with the program's palette and the hint
// timing (shown after 1000 ms, hidden after 20000 ms).
class TUserSkin : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style and passes on to it whatever is not
    // overridden here.
    TUserSkin() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint AHint, const QStyleOption *AOption, const QWidget *AWidget,
                  QStyleHintReturn *AReturn) const override
    {
        if (AHint == SH_ToolTip_WakeUpDelay)
            return 1000;
        if (AHint == SH_ToolTip_FallAsleepDelay)
            return 20000;
        return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
    }

    QPalette standardPalette() const override
    {
        // Starts from Fusion's palette, so colour roles not named below keep its values.
        QPalette p = QProxyStyle::standardPalette();
        p.setColor(QPalette::Window, QColor(240, 244, 249));
        p.setColor(QPalette::Button, QColor(232, 238, 246));
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::AlternateBase, QColor(234, 242, 252));
        p.setColor(QPalette::Highlight, QColor(51, 122, 204));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(QPalette::ToolTipText, Qt::black);
        return p;
    }
};

// The signs that no installed font may hold, drawn as shapes on a tile of
// ASize pixels: 11 two sheets, 16 a printer, 20 a funnel.
bool DrawCommandShape(QPainter &APainter, int AIndex, int ASize)
{
    // Shapes are given on a grid of 16 units. At 16 pixels a unit is 1 pixel and at 32 it is 2, so
    // the first sheet's 6.5 by 8 units become 13 by 16 pixels. The pen follows, but is at least 1
    // pixel wide.
    const qreal u = ASize / 16.0;
    APainter.setPen(QPen(Qt::white, std::max<qreal>(1, u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (AIndex) {
    case 11: // two sheets
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(QRectF(5 * u, 3.5 * u, 6.5 * u, 8 * u));
        // The front sheet is filled and drawn last, so it covers part of the outlined one behind
        // it.
        APainter.setBrush(Qt::white);
        APainter.drawRect(QRectF(3.5 * u, 5 * u, 6.5 * u, 8 * u));
        return true;
    case 16: { // a printer: the paper in, the body, the printed sheet out
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(QRectF(5 * u, 3 * u, 6 * u, 3.5 * u));
        APainter.setBrush(Qt::white);
        APainter.drawRoundedRect(QRectF(3 * u, 6.5 * u, 10 * u, 4.5 * u), u, u);
        APainter.setBrush(QColor(255, 255, 255, 200));
        APainter.drawRect(QRectF(5 * u, 9.5 * u, 6 * u, 3.5 * u));
        return true;
    }
    case 20: { // a funnel
        QPainterPath funnel;
        funnel.moveTo(3 * u, 4 * u);
        funnel.lineTo(13 * u, 4 * u);
        funnel.lineTo(9 * u, 8.5 * u);
        funnel.lineTo(9 * u, 12.5 * u);
        funnel.lineTo(7 * u, 11.5 * u);
        funnel.lineTo(7 * u, 8.5 * u);
        funnel.closeSubpath();
        APainter.setBrush(Qt::white);
        APainter.drawPath(funnel);
        return true;
    }
    default:
        return false;
    }
}

// The command images: a rounded tile in the command group's colour with the
// command's sign.
QPixmap CommandImage(int AIndex, int ASize)
{
    static const struct {
        // Given without an alpha part: QColor::fromRgb ignores alpha and makes the colour opaque.
        QRgb Color;
        // The entries without a sign stand at 11, 16 and 20 and must match the cases of
        // DrawCommandShape; any other position would leave a plain tile.
        const char16_t *Sign; // nullptr: DrawCommandShape draws it
    } images[] = {
        {0x2E7D32, u"+"}, {0xC62828, u"\u2212"}, {0x1565C0, u"\u270E"}, {0x6A1B9A, u"\u2713"},
        {0x00838F, u"\u2191"}, {0x00838F, u"\u2193"}, {0x455A64, u"\u2026"}, {0x1565C0, u"\u2302"},
        {0x2E7D32, u"\u25B6"}, {0xEF6C00, u"\u21BB"}, {0x455A64, u"\u2139"}, {0x1565C0, nullptr},
        {0x6A1B9A, u"\u00A7"}, {0x455A64, u"\u2699"}, {0x00838F, u"\u2261"}, {0x2E7D32, u"\u2714"},
        {0x37474F, nullptr},   {0x1565C0, u"\u21E5"}, {0x00838F, u"\u2194"}, {0x00838F, u"\u2195"},
        {0xEF6C00, nullptr},   {0x455A64, u"\u25A6"}, {0x2E7D32, u"\u229E"}, {0x2E7D32, u"\u229F"},
        {0x1565C0, u"\u2550"}, {0x6A1B9A, u"\u2315"}, {0x1565C0, u"\u2501"},
    };
    QPixmap pixmap(ASize, ASize);
    pixmap.fill(Qt::transparent);
    // An index past the table wraps round instead of reading beyond it: with 27 entries, 27 gives
    // image 0 and 30 gives image 3.
    const size_t index = size_t(AIndex) % std::size(images);
    const auto &image = images[index];
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // At 32 pixels the margin is 2, which leaves a tile of 28 with corners of radius 6.4; at 16
    // pixels these are 1, 14 and 3.2.
    const qreal margin = ASize / 16.0;
    tile.addRoundedRect(QRectF(margin, margin, ASize - 2 * margin, ASize - 2 * margin), ASize / 5.0, ASize / 5.0);
    painter.fillPath(tile, QColor::fromRgb(image.Color));
    if (!image.Sign) {
        DrawCommandShape(painter, int(index), ASize);
        return pixmap;
    }
    QFont font = painter.font();
    // The sign's height follows the tile and is cut to whole pixels: 9 for a 16-pixel image, 19
    // for a 32-pixel one.
    font.setPixelSize(int(ASize * 0.62));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, ASize, ASize), Qt::AlignCenter, QString::fromUtf16(image.Sign));
    return pixmap;
}

// Must equal the number of entries in the table of CommandImage. A larger count would repeat
// images from the start, a smaller one would leave the last images out of the lists.
constexpr int CommandImageCount = 27;

// The commands whose image the desktop's icon theme gives, by image index:
// open, save, save as and print.
const char *ThemeIconName(int AIndex)
{
    // The numbers are positions in the table of CommandImage. The other indexes return nullptr,
    // and CommandIcon then uses the drawn image.
    switch (AIndex) {
    case 0:
        return "document-open";
    case 1:
        return "document-save";
    case 2:
        return "document-save-as";
    case 16:
        return "document-print";
    default:
        return nullptr;
    }
}

// The icon theme looked in when the desktop's own has no icon of a name: the
// desktop's fallback, else Adwaita (installed with the program); a desktop
// without any theme leaves the drawn images.
void UseIconThemeFallback()
{
    // The fallback theme is set for the whole application, so it is decided once and later calls
    // change nothing.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString fallback = QIcon::fallbackThemeName();
    // "hicolor" is the base theme every icon lookup ends in, so a fallback of that name counts as
    // none. Any other fallback the desktop has chosen is kept.
    if (fallback.isEmpty() || fallback == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

// The program's icon for the desktop entry.
QByteArray ProgramIconPng()
{
    // A QPixmap needs a GUI application. Without one the result is empty bytes, and the
    // association is written without a picture.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QByteArray();
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is saved; a pixmap should not be read
        // while a painter is still active on it.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
        painter.fillPath(tile, QColor(21, 101, 192));
        QFont font = painter.font();
        font.setPixelSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, QStringLiteral("bd"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

// Creates a named style that sets just what it is given: clNone for a colour and nullptr for the
// font mean "not set". styPumpQuantity passes a background colour alone, so its assigned values
// hold svColor and its text colour and font stay unassigned.
TcxStyle *MakeStyle(TcxStyleRepository *ARepository, QObject *AModule, const QString &AName, int AColor,
                    int ATextColor, const QFont *AFont)
{
    TcxStyle *style = ARepository->CreateStyle(AName);
    // Owned by the module, so stored layouts name it "dtmStyle.<name>".
    JxSetOwner(style, AModule);
    Cx::TcxStyleValues values;
    if (AColor != clNone) {
        style->SetColor(AColor);
        values |= Cx::svColor;
    }
    if (ATextColor != clNone) {
        style->SetTextColor(ATextColor);
        values |= Cx::svTextColor;
    }
    if (AFont) {
        style->SetFont(*AFont);
        values |= Cx::svFont;
    }
    // Set last and from the collected flags, so the assigned values name exactly the parts given
    // above.
    style->SetAssignedValues(values);
    return style;
}

int Rgb(int r, int g, int b)
{
    // Red goes into the lowest byte and blue into the third, the order of the cl colours and the
    // reverse of QRgb. Rgb(211, 33, 33) gives 0x2121D3. Each part must be within 0 to 255, or it
    // runs into its neighbour.
    return r | (g << 8) | (b << 16);
}

} // namespace

// ---------------------------------------------------------------------------

QStringList StyleClassRepositoryItems()
{
    // Registers the compiled-in resources, which the linker may otherwise leave out of a static
    // library; repeated calls do no harm. The macro has to be used outside any namespace, as it is
    // here.
    Q_INIT_RESOURCE(app_resources);
    QFile file(QStringLiteral(":/bdsotex/ClassRepository.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return SplitLines(QString::fromUtf8(file.readAll()));
}

TdtmStyle::TdtmStyle(QObject *AOwner)
    : TDataModule(AOwner), mifMain(new TJxMemIniFile(this)), CfgStorageIni(new TJxCfgStorageIni(this)),
      ClassRepository(new TJxClassRepository(this)), ComponentFiler(new TJxComponentFiler(this)),
      Localizer(new QTranslator(this))
{
    setObjectName(QStringLiteral("dtmStyle"));
    // Set before the rest is built, so code called from this constructor can already reach the
    // module through the global pointer.
    dtmStyle = this;

    mifMain->setObjectName(QStringLiteral("mifMain"));
    // The settings file is read by the module's creation (DataModuleCreate),
    // which tells the user when it cannot be read.
    mifMain->SetAutoLoad(false);
    mifMain->SetAutoSave(true);
    mifMain->SetAutoName(true);
    // The file name is asked for when it is needed, so an override set after this constructor
    // still counts, provided that nobody has asked before.
    mifMain->OnGetFileName = [this](QObject *Sender, QString &AFileName) { GetSettingsFileName(Sender, AFileName); };

    CfgStorageIni->setObjectName(QStringLiteral("CfgStorageIni"));
    CfgStorageIni->SetIniFile(mifMain);

    ClassRepository->setObjectName(QStringLiteral("ClassRepository"));
    ClassRepository->SetStoreItems(true);
    ClassRepository->SetItems(StyleClassRepositoryItems());

    ComponentFiler->setObjectName(QStringLiteral("ComponentFiler"));
    ComponentFiler->SetClassRepository(ClassRepository);
    ComponentFiler->OptionsRestore()->SetCreateChilds(true);
    ComponentFiler->OptionsRestore()->SetChildsBeforeProps(false);
    // The two hooks work as a pair: the first opens an update on a grid view, the second repairs
    // its grouping and closes the update.
    ComponentFiler->BeforeRestore = TJxComponentFilerEvent(this, &TdtmStyle::ComponentFilerBeforeRestore);
    ComponentFiler->AfterRestore = TJxComponentFilerEvent(this, &TdtmStyle::ComponentFilerAfterRestore);

    Localizer->setObjectName(QStringLiteral("Localizer"));
    // Must come before the grid actions get their icons below, since CommandIcon takes the drawn
    // images from the lists filled here.
    CreateLooks();

    // the grid actions with the export dialog and the printer they use
    dlgSave = new TSaveDialog(this);
    dlgSave->setObjectName(QStringLiteral("dlgSave"));
    dlgSave->SetOptions(TSaveDialog::ofOverwritePrompt | TSaveDialog::ofHideReadOnly | TSaveDialog::ofEnableSizing);
    ComponentPrinter = new TdxComponentPrinter(this);
    ComponentPrinter->setObjectName(QStringLiteral("ComponentPrinter"));
    // The actions are handed the export dialog and the printer, so both have to exist by now.
    FGridActions = CreateGridActions(this, dlgSave, ComponentPrinter);
    // Pairs an action's object name with its position in the table of CommandImage. A name that no
    // created action has is passed over.
    static const std::pair<const char *, int> images[] = {
        {"acxPrint", 16},          {"acxExport", 17},           {"acxShowHeader", 26},
        {"acxSetCellAutoHeight", 19}, {"acxSetColumnAutoWidth", 18}, {"acxShowGridLines", 21},
        {"acxShowBandHeaders", 24}, {"acxSetColumnFiltering", 20}, {"acxExpandAll", 22},
        {"acxCollapseAll", 23},    {"acxShowFindPanel", 25},
    };
    for (const auto &[name, index] : images)
        if (TjxCustomCxAction *a = GridAction(QString::fromLatin1(name)))
            a->setIcon(CommandIcon(index));

    ModuleEvents().OnCreate = TNotifyEvent(this, &TdtmStyle::DataModuleCreate);
    ModuleEvents().OnDestroy = TNotifyEvent(this, &TdtmStyle::DataModuleDestroy);
}

TdtmStyle::~TdtmStyle()
{
    // Comes first, while the module's members and child objects are all still there.
    JxBeforeDestruction(this);
    if (FLocalizerActive)
        QCoreApplication::removeTranslator(Localizer);
    // The open dialog is created without a parent, so nobody else frees it. If it was never opened
    // or is already gone, the pointer is null and nothing happens.
    delete FDlgOpen.data();
    // Another module may have taken the global pointer meanwhile; then it is left alone.
    if (dtmStyle == this)
        dtmStyle = nullptr;
}

// Builds the shared looks in order of need: single styles, the two style sheets made of them, the
// editors, and last the images. Objects made by a repository are handed to the module as owner,
// because stored layouts refer to them by the module's name.
void TdtmStyle::CreateLooks()
{
    StyleRepository = new TcxStyleRepository(this);
    StyleRepository->setObjectName(QStringLiteral("StyleRepository"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(9);
    QFont arialBold = arial;
    arialBold.setBold(true);

    styQuantityChanged = MakeStyle(StyleRepository, this, QStringLiteral("styQuantityChanged"), clNone,
                                   Rgb(211, 33, 33), &arial);
    styPumpQuantity = MakeStyle(StyleRepository, this, QStringLiteral("styPumpQuantity"), Rgb(252, 216, 219), clNone,
                                nullptr);
    cxStyle1_quantity = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_quantity"), Rgb(255, 250, 205),
                                  clNone, &arial);
    cxStyle1_price = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_price"), Rgb(226, 239, 218), clNone,
                               &arial);
    cxStyle1_price_total = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_price_total"), clNone, clNone,
                                     &arialBold);

    // The parts of the two style sheets.
    TcxStyle *content = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_content"), clWhite, clBlack, &arial);
    TcxStyle *contentOdd =
        MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_contentodd"), Rgb(234, 242, 252), clBlack, &arial);
    TcxStyle *group = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_group"), Rgb(214, 228, 245), clBlack,
                                &arialBold);
    TcxStyle *header = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_header"), clNone, clBlack, &arial);
    TcxStyle *footer = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_footer"), clNone, clBlack, &arialBold);
    TcxStyle *selection = MakeStyle(StyleRepository, this, QStringLiteral("cxStyle1_selection"), Rgb(51, 122, 204),
                                    clWhite, &arial);
    TcxStyle *printContent =
        MakeStyle(StyleRepository, this, QStringLiteral("cxStylePrint_content"), clWhite, clBlack, &arial);
    TcxStyle *printHeader = MakeStyle(StyleRepository, this, QStringLiteral("cxStylePrint_header"), Rgb(217, 217, 217),
                                      clBlack, &arial);
    TcxStyle *printGroup =
        MakeStyle(StyleRepository, this, QStringLiteral("cxStylePrint_group"), clWhite, clBlack, &arialBold);

    cxStyleSheet1 = StyleRepository->CreateStyleSheet(QStringLiteral("cxStyleSheet1"));
    JxSetOwner(cxStyleSheet1, this);
    cxStyleSheet1->SetCaption(QStringLiteral("_Výchozí"));
    cxStyleSheet1->Styles()->SetContent(content);
    // Even rows use the normal content style and odd rows the tinted one, which gives the striped
    // grid.
    cxStyleSheet1->Styles()->SetContentEven(content);
    cxStyleSheet1->Styles()->SetContentOdd(contentOdd);
    cxStyleSheet1->Styles()->SetGroup(group);
    cxStyleSheet1->Styles()->SetHeader(header);
    cxStyleSheet1->Styles()->SetBandHeader(header);
    cxStyleSheet1->Styles()->SetFooter(footer);
    cxStyleSheet1->Styles()->SetSelection(selection);

    cxStyleSheetPrint = StyleRepository->CreateStyleSheet(QStringLiteral("cxStyleSheetPrint"));
    JxSetOwner(cxStyleSheetPrint, this);
    cxStyleSheetPrint->SetCaption(QStringLiteral("Tisk"));
    // On paper these parts all share one white style, so the print has no stripes.
    for (TcxGridTableViewStyles::TElement e :
         {TcxGridTableViewStyles::sBackground, TcxGridTableViewStyles::sContent, TcxGridTableViewStyles::sContentEven,
          TcxGridTableViewStyles::sContentOdd, TcxGridTableViewStyles::sFooter, TcxGridTableViewStyles::sPreview})
        cxStyleSheetPrint->Styles()->Set(e, printContent);
    cxStyleSheetPrint->Styles()->SetHeader(printHeader);
    cxStyleSheetPrint->Styles()->SetBandHeader(printHeader);
    cxStyleSheetPrint->Styles()->SetGroup(printGroup);

    EditRepository = new TcxEditRepository(this);
    EditRepository->setObjectName(QStringLiteral("EditRepository"));
    // As with the styles, the module becomes the owner of each editor item.
    auto item = [this](const char *AName, Cx::TcxEditKind AKind) {
        TcxEditRepositoryItem *i = EditRepository->CreateItem(QString::fromLatin1(AName), AKind);
        JxSetOwner(i, this);
        return i;
    };
    edrCheckBoxMarkColumn_Multi = item("edrCheckBoxMarkColumn_Multi", Cx::ekCheckBox);
    edrCheckBoxMarkColumn_Multi->Properties()->SetImmediatePost(true);
    edrCalcItem = item("edrCalcItem", Cx::ekCalc);
    edrMemoItem = item("edrMemoItem", Cx::ekMemo);
    edrHyperLinkURL = item("edrHyperLinkURL", Cx::ekHyperLink);
    edrHyperLinkURL->Properties()->SetHasAlignment(true);
    edrHyperLinkURL->Properties()->SetAlignmentHorz(Cx::taLeftJustify);
    edrCheckBoxItemString = item("edrCheckBoxItemString", Cx::ekCheckBox);
    // For fields that hold a yes or no as text: the box is checked for "T" and unchecked for "F",
    // and writes the same two letters back.
    edrCheckBoxItemString->Properties()->SetValueChecked(QStringLiteral("T"));
    edrCheckBoxItemString->Properties()->SetValueUnchecked(QStringLiteral("F"));
    edrCheckBoxItemString->Properties()->SetImmediatePost(true);
    edrTextItem = item("edrTextItem", Cx::ekText);

    ImageList16 = new TImageList(16, 16, this);
    ImageList16->setObjectName(QStringLiteral("ImageList16"));
    ImageList32 = new TImageList(32, 32, this);
    ImageList32->setObjectName(QStringLiteral("ImageList32"));
    // Pixmaps need a GUI application. Without one both lists stay empty while everything else in
    // the module is still created.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        UseIconThemeFallback();
        // The lists are filled side by side, so one index names the same picture in both sizes.
        for (int i = 0; i < CommandImageCount; ++i) {
            ImageList16->Add(CommandImage(i, 16));
            ImageList32->Add(CommandImage(i, 32));
        }
    }
}

QIcon TdtmStyle::CommandIcon(int AIndex) const
{
    if (!ImageList16)
        return QIcon();
    if (const char *name = ThemeIconName(AIndex); name && QIcon::hasThemeIcon(QString::fromLatin1(name))) {
        // in both sizes of the drawn images, each from the theme's nearest
        // larger picture (a theme may have 24 and 48 pixels only)
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
        QList<QSize> sizes = themed.availableSizes();
        // Ascending by width, so the first size that is wide enough in the search below is also
        // the nearest one.
        std::sort(sizes.begin(), sizes.end(), [](const QSize &A, const QSize &B) { return A.width() < B.width(); });
        QIcon icon;
        for (int size : {16, 32}) {
            // The start value serves two cases: a theme that reports no sizes is asked for the
            // wanted size itself, and one whose pictures are all smaller gives its largest, which
            // is then enlarged. With 24 and 48 available, 16 is made from 24 and 32 from 48.
            QSize source = sizes.isEmpty() ? QSize(size, size) : sizes.last();
            for (const QSize &s : sizes)
                if (s.width() >= size) {
                    source = s;
                    break;
                }
            const QPixmap picture = themed.pixmap(source);
            if (!picture.isNull())
                icon.addPixmap(picture.size() == QSize(size, size)
                                   ? picture
                                   : picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        // If the theme has the name but gave no usable picture in either size, the drawn images
        // below are used.
        if (!icon.isNull())
            return icon;
    }
    // The drawn icon gets its 16-pixel picture from one list and the 32-pixel picture from the
    // other, under the same index.
    QIcon icon = ImageList16->Icon(AIndex);
    if (ImageList32 && !icon.isNull())
        icon.addPixmap(ImageList32->Image(AIndex));
    return icon;
}

void TdtmStyle::ApplySkin()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a QApplication there is no widget style to set. The style's name shows whether the
    // skin is already active, so a repeated call changes nothing.
    if (!app || app->style()->objectName() == SkinName())
        return;
    auto *skin = new TUserSkin;
    skin->setObjectName(SkinName());
    // The application takes ownership of the skin. Its name is set before this, as the check above
    // finds it by name.
    QApplication::setStyle(skin);
    QApplication::setPalette(skin->standardPalette());
}

// The name must match exactly, including case. Callers have to check for nullptr.
TjxCustomCxAction *TdtmStyle::GridAction(const QString &AName) const
{
    for (TjxCustomCxAction *a : FGridActions)
        if (a->objectName() == AName)
            return a;
    return nullptr;
}

void RegisterQuorvelHeaderFooterFunctions()
{
    TdxHFFunctionLibrary &library = dxHFFunctionLibrary();
    for (const TdxHFQuorvelFunction &f : QuorvelHeaderFooterFunctions()) {
        // The library may hold the function from an earlier call. Checking by name lets this be
        // called repeatedly without adding a second copy.
        bool known = false;
        for (int i = 0; i < library.Count(); ++i)
            known = known || library.Items(i).Name == f.Name;
        if (known)
            continue;
        library.Add({QStringLiteral("TdxHFFunctionQuorvelCategory"), f.Name, f.Template, f.Name, f.Text});
    }
}

QFileDialog *TdtmStyle::dlgOpen()
{
    // Created at the first use and kept, so later calls get the same dialog with the state it was
    // left in. If it has been destroyed meanwhile, a new one is made.
    if (!FDlgOpen) {
        FDlgOpen = new QFileDialog();
        FDlgOpen->setObjectName(QStringLiteral("dlgOpen"));
        FDlgOpen->setOption(QFileDialog::DontUseNativeDialog, true);
        FDlgOpen->setFileMode(QFileDialog::ExistingFile);
        FDlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
    }
    return FDlgOpen;
}

TdtmBDX *TdtmStyle::BDXModule() const
{
    return dynamic_cast<TdtmBDX *>(FBDXModule.data());
}

void TdtmStyle::SetBDXModule(TdtmBDX *AModule)
{
    FBDXModule = AModule;
}

QObject *TdtmStyle::BDXModuleObject() const
{
    return FBDXModule;
}

void TdtmStyle::SetBDXModuleObject(QObject *AModule)
{
    // An object of another class gives nullptr here, so passing one clears the module instead of
    // keeping the former one.
    FBDXModule = dynamic_cast<TdtmBDX *>(AModule);
}

// --- settings file -----------------------------------------------------------------

QString TdtmStyle::SettingsLocation()
{
    // The override wins over everything else and is made absolute, so a later change of the
    // working folder does not move the file.
    if (!SettingsOverride().isEmpty())
        return QFileInfo(SettingsOverride()).absoluteFilePath();
    const QString exe = JxExeFileName();
    // The settings stay beside the program when its folder can be written to: /opt/tool/prog then
    // uses /opt/tool/prog.ini. Otherwise the user's configuration folder is used.
    if (!exe.isEmpty() && FolderWritable(QFileInfo(exe).absolutePath()))
        return JxChangeFileExt(exe, QStringLiteral(".ini"));
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules say that a relative path in this variable is invalid and to be ignored, so it
    // is treated like an empty one.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = config + QStringLiteral("/bdSotex");
    // Creates missing parent folders as well; a folder that already exists is no error.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/bdSotex.ini");
}

void TdtmStyle::SetSettingsFileOverride(const QString &AFileName)
{
    SettingsOverride() = AFileName;
}

void TdtmStyle::SetFolderWritableProbe(std::function<bool(const QString &)> AProbe)
{
    // An empty function brings back the real test with a temporary file.
    WritableProbe() = std::move(AProbe);
}

void TdtmStyle::GetSettingsFileName(QObject *, QString &AFileName)
{
    // The place is decided once and kept, so the save goes to the file the settings came from even
    // if the program's folder has become writable or read-only meanwhile. An override set after
    // this point has no effect on this module.
    if (FSettingsFileName.isEmpty())
        FSettingsFileName = SettingsLocation();
    AFileName = FSettingsFileName;
}

QStringList TdtmStyle::VersionedSections()
{
    // Just these sections are erased when the program is newer than the settings; the others
    // outlive a change of version.
    return {QStringLiteral("TfrmAdmin\\Components"), QStringLiteral("Tfrm2btnOfferCard\\Components"),
            QStringLiteral("Tfrm2btnPumperCard\\Components"), QStringLiteral("Tfrm2btnItem\\Components"),
            QStringLiteral("Tfrm2btnOfferItem\\Components")};
}

void TdtmStyle::ReadSettingsFile()
{
    try {
        mifMain->LoadFromFile();
    } catch (const EFileError &e) {
        // The program starts with its defaults; the file is left as it is
        // (a file that could not be read is never saved over).
        JxShowError(QStringLiteral("Nastavení programu se nepodařilo načíst ze souboru\r\r%1\r\r(%2). "
                                   "Program použije výchozí nastavení.")
                        .arg(QDir::toNativeSeparators(e.FileName()), e.Reason()));
    }
}

void TdtmStyle::DataModuleCreate(QObject *)
{
    // Has to come first, as the version check below works on the contents read here.
    ReadSettingsFile();
    FGridInAssigningItems.clear();
    ApplySkin();
    TMemIniFile *ini = mifMain->IniFile();
    // A stored "version" longer than any version text is none.
    const QString stored =
        ini->ReadShortString(QStringLiteral("bdSotex"), QStringLiteral("Version"), QString(), MaxVersionLength);
    const QString current = GetFileVersionStr(JxExeFileName());
    if (!stored.isEmpty() && CompareVersionText(stored, current) >= 0)
        return;
    // This changes the settings in memory; the file itself changes with the next save.
    for (const QString &section : VersionedSections())
        ini->EraseSection(section);
}

void TdtmStyle::DataModuleDestroy(QObject *)
{
    FGridInAssigningItems.clear();
    // SaveSettingsFile switches this off, so settings already saved through it are not saved a
    // second time here.
    if (!mifMain->AutoSave())
        return;
    // A failed save leaves the file as it was and says why; nothing else
    // waits for it (the window has closed).
    try {
        // The destruction has to go on whatever happens, so errors end in a message here. A file
        // error brings its own file name and reason; for other exceptions the module's settings
        // file is named.
        SaveSettingsFile();
    } catch (const EFileError &e) {
        ShowSettingsNotSaved(e.FileName(), e.Reason());
    } catch (const std::exception &e) {
        ShowSettingsNotSaved(SettingsFileName(), QString::fromUtf8(e.what()));
    }
}

void TdtmStyle::SaveSettingsFile()
{
    // The component would save again when it goes: this save is the one.
    mifMain->SetAutoSave(false);
    // The component may have no name yet when nothing has asked for one; the name it would get is
    // then used for the comparison below.
    QString target = mifMain->FileName();
    if (target.isEmpty())
        GetSettingsFileName(mifMain, target);
    if (!mifMain->UnreadableFile().isEmpty() &&
        QFileInfo(target).absoluteFilePath() == mifMain->UnreadableFile())
        return; // a file that could not be read is never replaced unasked
    mifMain->SaveToFile(mifMain->FileName());
}

void TdtmStyle::ShowSettingsNotSaved(const QString &AFileName, const QString &AReason)
{
    JxShowError(QStringLiteral("Nastavení programu se nepodařilo uložit do souboru\r\r%1\r\r(%2).")
                    .arg(QDir::toNativeSeparators(AFileName), AReason));
}

// --- filer hooks ------------------------------------------------------------------------

void TdtmStyle::ComponentFilerBeforeRestore(QObject *, QObject *AComponent, QIODevice *)
{
    auto *view = qobject_cast<TcxCustomGridTableView *>(AComponent);
    // A view already on the list has an open update. Opening a second one would leave it locked,
    // since AfterRestore closes just one.
    if (!view || FGridInAssigningItems.contains(view))
        return;
    // the whole layout is applied in one update: the view is laid out once, at the end
    view->BeginUpdate();
    FGridInAssigningItems.append(view);
}

void TdtmStyle::ComponentFilerAfterRestore(QObject *, QObject *AComponent, QIODevice *)
{
    auto *view = qobject_cast<TcxCustomGridTableView *>(AComponent);
    if (!view || !FGridInAssigningItems.contains(view))
        return;
    // Taken off the list first, so a view counts as being restored until here and its update is
    // closed once.
    FGridInAssigningItems.removeAll(view);
    // A stored grouping the view cannot group by is dropped, and the column
    // that grouping hid is shown again: no column stays hidden for a
    // grouping that is not there.
    for (int i = 0; i < view->ColumnCount(); ++i) {
        TcxGridColumn *column = view->Columns(i);
        // Columns that are not grouped, and bound ones that allow grouping, are left as they are.
        // A column stored with group index 0 but without a bound field is ungrouped and shown
        // again.
        if (column->GroupIndex() < 0 || (column->IsBound() && column->Options()->Grouping()))
            continue;
        column->SetGroupIndex(-1);
        column->SetVisible(true);
    }
    // Closed after the repair of the columns, so the view is laid out once with the final
    // grouping.
    view->EndUpdate();
}

// --- localizer --------------------------------------------------------------------------

void TdtmStyle::InitializeLocalizer(int ALocale)
{
    Q_INIT_RESOURCE(app_resources);
    // The translator is taken out before its contents are replaced, so a second call starts from
    // the same state as the first and cannot install it twice.
    if (FLocalizerActive) {
        QCoreApplication::removeTranslator(Localizer);
        FLocalizerActive = false;
    }
    // Loaded before the locale is looked at, so a missing translation resource is reported for
    // every locale.
    if (!Localizer->load(QStringLiteral(":/bdsotex/translations/qtbase_cs.qm")))
        throw Exception(QStringLiteral("Failed to load Localizer strings"));
    // 1029 is the Windows locale identifier of Czech. For any other value the translator stays
    // loaded but not installed, and the default locale is left alone.
    if (ALocale != 1029)
        return;
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    // Remembers whether the installation succeeded, so that later code removes the translator just
    // when it is in use.
    FLocalizerActive = QCoreApplication::installTranslator(Localizer);
}

// --- supplier data ------------------------------------------------------------------------

void TdtmStyle::CheckSupplierInfo()
{
    TdtmBDX *module = BDXModule();
    // The firm and its link to the project go into two tables, so both must be open before
    // anything is added.
    if (!module || !module->tblFirm->Active() || !module->tblProFirm->Active())
        return;
    // A project that already has a bidder keeps it; this also makes repeated calls harmless.
    if (module->FindFirmByRole(SRoleBidder, Qt::CaseSensitive))
        return;
    TMemIniFile *ini = mifMain->IniFile();
    TJxDAMemDataTable *firms = module->tblFirm;
    firms->Append();
    // The same -1 goes into the link record below and ties the two records together.
    firms->FieldByName(QStringLiteral("firID"))->SetAsVariant(Value(-1));
    firms->FieldByName(QStringLiteral("firGUID"))->SetAsString(QString());
    // Without stored data the firm is still added, just with empty fields, so the project has a
    // bidder either way.
    if (ini->SectionExists(SSupplierInfo)) {
        for (TDAField *field : firms->Fields()) {
            if (IsExcludedSupplierField(field->Name()))
                continue;
            // The field names of the table are the keys in the settings, so a field the table has
            // gained since simply finds no value and stays empty.
            QString value = ini->ReadString(SSupplierInfo, field->Name(), QString());
            if (value.isEmpty())
                continue;
            // The settings file can be edited by hand, so a text may be longer than its field: 60
            // characters for a field of 50 are cut to 50. A size of 0 sets no limit.
            if (IsStringType(field->DataType()) && field->Size() > 0 && value.size() > field->Size())
                value.truncate(field->Size());
            field->SetAsString(value);
        }
    }
    // The firm is posted before the link, so the link record refers to a firm that is already
    // there.
    firms->Post();
    TJxDAMemDataTable *projectFirms = module->tblProFirm;
    projectFirms->Append();
    projectFirms->FieldByName(QStringLiteral("firID"))->SetAsVariant(Value(-1));
    projectFirms->FieldByName(QStringLiteral("role"))->SetAsString(SRoleBidder);
    projectFirms->Post();
}

void TdtmStyle::SaveSupplierInfo()
{
    TdtmBDX *module = BDXModule();
    // The fields below are read from the current record of tblFirm, so this relies on
    // FindFirmByRole to leave the table on the bidder's firm.
    if (!module || !module->tblFirm->Active() || !module->FindFirmByRole(SRoleBidder, Qt::CaseSensitive))
        return;
    TMemIniFile *ini = mifMain->IniFile();
    // The old section goes first. Otherwise a value that the user has emptied since would survive,
    // as empty values are not written below.
    ini->EraseSection(SSupplierInfo);
    for (const TDAField *field : module->tblFirm->Fields()) {
        if (IsExcludedSupplierField(field->Name()))
            continue;
        const QString value = field->AsString();
        // A missing key is read back as an empty text, which CheckSupplierInfo skips, so leaving
        // empty values out loses nothing.
        if (!value.isEmpty())
            ini->WriteString(SSupplierInfo, field->Name(), value);
    }
}

// --- file association --------------------------------------------------------------------

void TdtmStyle::CheckFileAssociationBDX()
{
    TOsFileAssociation association;
    association.Pattern = QStringLiteral(BDK_MIME_PATTERN);
    association.MimeType = QStringLiteral(BDK_MIME_TYPE);
    association.Comment = QString::fromUtf8(BDK_MIME_COMMENT);
    association.DesktopId = QStringLiteral(BDK_DESKTOP_ID);
    association.AppName = QStringLiteral("bdSotex");
    // Absolute, because the desktop starts the program from a working folder of its own.
    association.Executable = QFileInfo(JxExeFileName()).absoluteFilePath();
    // In a desktop entry %f stands for the one file being opened; the desktop puts its path there.
    association.Arguments = QStringLiteral("%f " BDK_SHELL_ARGUMENT);
    association.IconName = QStringLiteral(BDK_ICON_NAME);
    // Nothing is written when the association is already in place. The icon is drawn after this
    // check, so the usual start does not pay for it.
    if (OsFileAssociationInOrder(association))
        return;
    association.IconPng = ProgramIconPng();
    OsWriteFileAssociation(association);
}

// ---------------------------------------------------------------------------
// Header and footer functions

namespace {

QString FieldText(TJxDAMemDataTable *ATable, const char *AField)
{
    // A header or footer must print in any state of the data, so a missing, closed or empty table
    // gives an empty text, and so does an unknown field below. Otherwise the value comes from the
    // table's current record.
    if (!ATable || !ATable->Active() || ATable->RecordCount() == 0)
        return QString();
    TDAField *field = ATable->Fields().FindField(QString::fromLatin1(AField));
    return field ? field->AsString() : QString();
}

} // namespace

QString SupplierNameFunctionText()
{
    TdtmBDX *module = dtmStyle ? dtmStyle->BDXModule() : nullptr;
    // Finding the bidder also has to place tblFirm on its record, since FieldText reads whichever
    // record is current. A project without a bidder prints nothing.
    if (!module || !module->FindFirmByRole(SRoleBidder, Qt::CaseSensitive))
        return QString();
    return FieldText(module->tblFirm, "descr");
}

QString DemandNumberFunctionText()
{
    TdtmBDX *module = dtmStyle ? dtmStyle->BDXModule() : nullptr;
    // No record is searched for here: the number comes from the current record of tblProject.
    return module ? FieldText(module->tblProject, "number") : QString();
}

QString DemandDescrFunctionText()
{
    TdtmBDX *module = dtmStyle ? dtmStyle->BDXModule() : nullptr;
    return module ? FieldText(module->tblProject, "descr") : QString();
}

const std::vector<TdxHFQuorvelFunction> &QuorvelHeaderFooterFunctions()
{
    // Built at the first call and kept to the end of the program, so the returned reference stays
    // valid. Each entry ends with a pointer to the function that gives its text, so the library
    // can ask for the value when it is needed.
    static const std::vector<TdxHFQuorvelFunction> functions{
        {"TdxHFSupplierNameFunction", QStringLiteral("Název Uchazeče #"), QStringLiteral("Název uchazeče"),
         &SupplierNameFunctionText},
        {"TdxHFDemandNumberFunction", QStringLiteral("Poptávka Číslo #"), QStringLiteral("Číslo poptávky"),
         &DemandNumberFunctionText},
        {"TdxHFDemandDescrFunction", QStringLiteral("Poptávka Popis #"), QStringLiteral("Popis poptávky"),
         &DemandDescrFunctionText},
    };
    return functions;
}
