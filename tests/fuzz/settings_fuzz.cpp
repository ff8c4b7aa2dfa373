// Fuzz entry: the input is a settings file. It is read as the program reads
// its own at start-up; every value of it is read back as a stored string and
// as a stored stream (hexadecimal, "jxstg" header, compressed or shifted),
// and what a stream value holds is restored into a banded view through the
// program's component filer and class repository, as a remembered grid
// layout is; the restored view is then saved again, as at exit. The input
// itself is also decoded as a stream value's bytes and restored as a layout
// text, so that mutations need not pass the hexadecimal and the container.
//
// The program's own errors (a damaged value, a layout that names an unknown
// class or a value of the wrong form) are expected: the program reports them
// or treats the value as missing. Any other exception, a crash or a sanitizer
// report is a finding.

#include "FuzzTarget.h"
#include "GuiClasses.h"
#include "GuiGraphics.h"
#include "MemIniFile.h"
#include "RtlExceptions.h"
#include "RtlStringList.h"
#include "cxGridTableView.h"
#include "jxCfgStorage.h"
#include "jxClassRepository.h"
#include "jxClassesIniFile.h"
#include "jxClassesPersistent.h"
#include "jxClassesStreams.h"
#include "jxComponentFiler.h"
#include "jxParseUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <span>

namespace {

// Stream values restored per input: enough for the mutations to combine
// values, few enough to keep one input cheap.
constexpr int MaxRestoredValues = 4;

using fuzz::Finding;

// The program's filer over the program's class repository (the resource
// copied from the application's ClassRepository.ini).
struct TProgramFiler {
    TJxClassRepository Repository;
    TJxComponentFiler Filer;
    TProgramFiler()
    {
        QFile file(QStringLiteral(":/fuzz/ClassRepository.ini"));
        if (!file.open(QIODevice::ReadOnly))
            Finding("the class repository resource is missing");
        Repository.SetItems(SplitLines(QString::fromUtf8(file.readAll())));
        Repository.SetStoreItems(true);
        Repository.loaded();
        Filer.SetClassRepository(&Repository);
        Filer.OptionsRestore()->SetCreateChilds(true);
        Filer.OptionsRestore()->SetChildsBeforeProps(false);
    }
};

TProgramFiler &ProgramFiler()
{
    static TProgramFiler filer;
    return filer;
}

// The grid of the offer window: a banded view with a few named columns and two bands.
TcxGridDBBandedTableView *MakeView(QObject *AOwner)
{
    auto *view = new TcxGridDBBandedTableView(AOwner);
    view->setObjectName(QStringLiteral("grdView"));
    view->Bands()->Add();
    view->Bands()->Add();
    for (const char *name : {"Code", "Description", "Price"}) {
        auto *column = new TcxGridDBBandedColumn(view);
        column->setObjectName(QStringLiteral("grdView") + QLatin1String(name));
        column->DataBinding()->SetFieldName(QLatin1String(name));
    }
    return view;
}

void RestoreLayout(const QByteArray &AText)
{
    QObject frame;
    TcxGridDBBandedTableView *view = MakeView(&frame);
    TJxComponentFiler &filer = ProgramFiler().Filer;
    try {
        QBuffer in;
        in.setData(AText);
        in.open(QIODevice::ReadOnly);
        filer.RestoreComponent(view, &in);
    } catch (const Exception &) {
        // Reported to the user; the view keeps what was applied.
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    filer.SaveComponent(view, &out);
}

// The bytes of a stream value, or nothing when it is damaged (read as missing).
bool DecodeValue(const QByteArray &AStored, QByteArray &ABytes)
{
    QBuffer source, dest;
    source.setData(AStored);
    source.open(QIODevice::ReadOnly);
    dest.open(QIODevice::ReadWrite);
    try {
        TJxCfgCustomStorage::DecodeStream(&source, &dest);
    } catch (const EJxCfgStorageError &) {
        return false;
    } catch (const EZipStreamError &) {
        return false;
    }
    ABytes = dest.data();
    return true;
}

void ReadSettingsFile(const QByteArray &ABytes)
{
    TJxMemIniFile mif;
    TIniEncoding encoding;
    mif.IniFile()->SetStrings(TMemIniFile::DecodeText(ABytes, encoding));
    mif.IniFile()->SetEncoding(encoding);
    TJxCfgStorageIni storage;
    storage.SetIniFile(&mif);

    int restored = 0;
    TStringList sections;
    mif.IniFile()->ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList values;
        storage.ReadSectionValues(sections[s], &values);
        for (int i = 0; i < values.Count(); ++i) {
            const QString ident = values.Names(i);
            try {
                (void)storage.ReadString(sections[s], ident, QString());
            } catch (const EJxCfgStorageError &) {
            }
            QBuffer dest;
            dest.open(QIODevice::ReadWrite);
            int count = -1;
            try {
                count = storage.ReadStream(sections[s], ident, &dest);
            } catch (const EJxCfgStorageError &) {
            } catch (const EZipStreamError &) {
            }
            if (count > 0 && restored < MaxRestoredValues) {
                ++restored;
                RestoreLayout(dest.data());
            }
        }
    }
    // Saved again at exit.
    (void)TMemIniFile::EncodeText(mif.IniFile()->GetStrings(), encoding);
}

void Exercise(const QByteArray &ABytes)
{
    ReadSettingsFile(ABytes);
    QByteArray decoded;
    if (DecodeValue(ABytes, decoded) && decoded != ABytes)
        RestoreLayout(decoded);
    RestoreLayout(ABytes);
}

// The identifier tables through which layouts name colours and cursors, as
// the program registers them at start-up.
void RegisterIdentTables()
{
    auto idents = [](std::span<const TGuiIdent> AIdents) {
        TJxIntIdents out;
        for (const TGuiIdent &i : AIdents)
            out.emplace_back(i.Value, QString::fromLatin1(i.Name));
        return out;
    };
    JxRegisterIntIdents(QStringLiteral("TColor"), idents(ColorIdents()));
    JxRegisterIntIdents(QStringLiteral("TCursor"), idents(CursorIdents()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    RegisterIdentTables();
    RegisterGuiClasses();
    ProgramFiler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::RunInput(data, size, [](const QByteArray &AInput) { Exercise(AInput); });
}
