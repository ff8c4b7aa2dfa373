/*
 * Checks that the separators for numbers and dates are Czech whatever locale the process runs
 * under. Two tests look at the settings and at separator trimming directly. The last one starts
 * this same executable twice, under C and under cs_CZ.UTF-8, with a variable set that lets the
 * printing test run, and compares what the two children write to standard output. Printer and
 * parser must agree on the LOCALE[ and SETTINGS[ markers.
 */
#include "RtlFormatSettings.h"
#include "RtlSysUtils.h"

#include <QCoreApplication>
#include <QProcess>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

TEST(RtlFormatSettings, CzechSeparators)
{
    const TFormatSettings &s = FormatSettings();
    EXPECT_EQ(s.DecimalSeparator, QChar(u','));
    EXPECT_EQ(s.ThousandSeparator, QChar(0x00A0));
    EXPECT_EQ(s.DateSeparator, QChar(u'.'));
    EXPECT_EQ(s.TimeSeparator, QChar(u':'));
    EXPECT_EQ(s.LocaleId, 1029);
}

TEST(RtlFormatSettings, DateSeparatorRule)
{
    // Blanks around the separator go, but what remains is not cut to one character: "-/" keeps
    // both.
    EXPECT_EQ(NormalizeDateSeparator(QStringLiteral(". ")), QStringLiteral("."));
    EXPECT_EQ(NormalizeDateSeparator(QStringLiteral(" / ")), QStringLiteral("/"));
    EXPECT_EQ(NormalizeDateSeparator(QStringLiteral("-/")), QStringLiteral("-/"));
    EXPECT_EQ(NormalizeDateSeparator(QStringLiteral(".")), QStringLiteral("."));
}

namespace {
const char *kChildEnv = "BDK_FORMAT_SETTINGS_CHILD";
}

// Prints the settings when run as a child; the test below compares what two
// children under different locales print.
TEST(RtlFormatSettings, ChildPrintsSettings)
{
    if (!qEnvironmentVariableIsSet(kChildEnv))
        GTEST_SKIP() << "runs only as a child of SameUnderAnyLocale";
    const TFormatSettings &s = FormatSettings();
    // With a null locale setlocale only queries, so the child reports its locale without changing
    // it.
    std::printf("LOCALE[%s]\n", std::setlocale(LC_NUMERIC, nullptr));
    // The parent cuts at the first closing bracket, so no printed value may contain one. The last
    // value is a round trip: "1234,5" is parsed and formatted again.
    std::printf("SETTINGS[%s|%s|%s|%s|%s|%s]\n", qPrintable(QString(s.DecimalSeparator)),
                qPrintable(QString(s.ThousandSeparator)), qPrintable(QString(s.DateSeparator)),
                qPrintable(QString(s.TimeSeparator)), qPrintable(FloatToStr(1234.5)),
                qPrintable(FloatToStr(StrToFloat(QStringLiteral("1234,5")))));
}

TEST(RtlFormatSettings, SameUnderAnyLocale)
{
    // Each child prints the locale it runs under and the settings; the
    // Czech one must really run under the Czech locale (the install step
    // generates it), or the test would compare C with C.
    QString locale;
    auto run = [&locale](const QString &lang) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), QStringLiteral("1"));
        env.insert(QStringLiteral("LANG"), lang);
        // LC_ALL overrides LANG and the single LC_ variables, so nothing inherited from the parent
        // can win.
        env.insert(QStringLiteral("LC_ALL"), lang);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RtlFormatSettings.ChildPrintsSettings")});
        p.waitForFinished(300000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const qsizetype l = out.indexOf(QStringLiteral("LOCALE["));
        // The 7 is the length of "LOCALE[". For "LOCALE[C]" at position 0 the bracket is at 8, so
        // mid(7, 1) gives "C".
        locale = l < 0 ? QString() : out.mid(l + 7, out.indexOf(u']', l) - l - 7);
        const qsizetype i = out.indexOf(QStringLiteral("SETTINGS["));
        return i < 0 ? QString() : out.mid(i, out.indexOf(u']', i) - i + 1);
    };
    // Each run overwrites locale, so it has to be checked before the next run.
    const QString c = run(QStringLiteral("C"));
    EXPECT_EQ(locale, QStringLiteral("C"));
    const QString cz = run(QStringLiteral("cs_CZ.UTF-8"));
    EXPECT_TRUE(locale.startsWith(QStringLiteral("cs_CZ"))) << "the Czech child runs under \"" << locale.toStdString()
                                                           << "\": is the locale cs_CZ.UTF-8 installed?";
    // Two children that printed nothing would compare equal, hence the separate check.
    EXPECT_FALSE(c.isEmpty());
    EXPECT_EQ(c, cz);
    EXPECT_EQ(c, QString::fromUtf8("SETTINGS[,|\u00a0|.|:|1234,5|1234,5]"));
}
