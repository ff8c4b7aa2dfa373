#pragma once
// What the benchmarks of the frames and of the document grid share: the
// program's registrations, the styles module on settings of its own, and the
// generated documents (a 100,000-item offer with three classification
// levels, the same without full descriptions, and a drawdown of 100,000
// items and 12 periods), made once per run.

#include "BdkGen.h"
#include "GuiClasses.h"
#include "Sotex.dmStyle.h"
#include "asBildora.dmBDX_Demand.h"
#include "jxGuiStartup.h"
#include "jxUtilsDialog.h"
#include "uDAFields.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <ctime>
#include <map>
#include <memory>

// CPU milliseconds of the calling thread.
inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A generated document under that file name, written once per run (a
// temporary folder of the run's).
inline QString GeneratedOnce(const QString &AFileName, const TBdkGenOptions &AOptions)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> files;
    QString &file = files[AFileName];
    if (file.isEmpty()) {
        file = dir.filePath(AFileName);
        BdkWriteFile(file, BdkGenerate(AOptions));
    }
    return file;
}

// A widget of the main window's size holding one frame, shown.
template <class TFrameClass>
struct TFrameBenchHost {
    QWidget Widget;
    TFrameClass *Frame;
    TFrameBenchHost()
    {
        Widget.resize(1057, 766);
        auto *layout = new QVBoxLayout(&Widget);
        layout->setContentsMargins(0, 0, 0, 0);
        Frame = new TFrameClass(&Widget);
        layout->addWidget(Frame);
        Widget.show();
    }
    ~TFrameBenchHost()
    {
        if (Frame->BDXModule())
            Frame->Finish();
    }
};

// The settings, the styles module and the two documents, made once.
class TFrameBenchEnvironment {
public:
    static TFrameBenchEnvironment &Instance()
    {
        static TFrameBenchEnvironment env;
        return env;
    }
    QString OfferFile() const { return FDir.filePath(QStringLiteral("offer.bdk")); }
    QString DrawdownFile() const { return FDir.filePath(QStringLiteral("pump.bdk")); }
    // The offer without full descriptions.
    QString PlainOfferFile() const { return FDir.filePath(QStringLiteral("plain.bdk")); }

private:
    TFrameBenchEnvironment()
    {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, FDir.filePath(QString::fromLatin1(name)).toUtf8());
        RegisterGuiIdentTables();
        RegisterGuiClasses();
        RegisterBDXDocumentClasses();
        InstallGuiExceptionHandler();
        JxMessageDlgHandler = &Answer;
        qAddPostRoutine(&TearDown);
        TdtmStyle::SetSettingsFileOverride(FDir.filePath(QStringLiteral("bdSotex.ini")));
        FStyle.reset(JxCreateComponent<TdtmStyle>());

        TBdkGenOptions offer;
        offer.Type = QStringLiteral("demand");
        offer.Items = 100000;
        offer.Levels = 3;
        BdkWriteFile(OfferFile(), BdkGenerate(offer));
        {
            TdtmBDX_Demand module;
            module.LoadFromFile(OfferFile());
            for (module.tblItem->First(); !module.tblItem->Eof(); module.tblItem->Next()) {
                module.tblItem->Edit();
                module.tblItem_fullDescr->Clear();
                module.tblItem->Post();
            }
            module.SaveToFile(PlainOfferFile());
        }
        TBdkGenOptions pump;
        pump.Type = QStringLiteral("pump");
        pump.Items = 100000;
        pump.Periods = 12;
        pump.Levels = 3;
        BdkWriteFile(DrawdownFile(), BdkGenerate(pump));
    }
    // The styles module goes while the application still exists.
    static void TearDown()
    {
        TFrameBenchEnvironment &env = Instance();
        env.FStyle.reset();
        TdtmStyle::SetSettingsFileOverride(QString());
        JxMessageDlgHandler = nullptr;
    }
    static int Answer(const QString &, TMsgDlgType, TMsgDlgButtons, int, int, const TJxShowDetailsProc &)
    {
        return mrNo;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TdtmStyle> FStyle;
};
