// bdktool styles [--settings FILE] [--assoc]: creates the styles module as the
// program does (on FILE, or where the location rule puts the settings file),
// optionally tests and repairs the ".bdk" association, prints the settings
// file's full name and writes the file (a failure ends with its reason).

#include "bdktool.h"

#include "GuiClasses.h"
#include "Sotex.dmStyle.h"
#include "jxGuiStartup.h"

#include <memory>

int RunStyles(const QStringList &AArgs)
{
    QString settings;
    bool assoc = false;
    for (int i = 0; i < AArgs.size(); ++i) {
        if (AArgs[i] == QLatin1String("--settings") && i + 1 < AArgs.size())
            settings = AArgs[++i];
        else if (AArgs[i] == QLatin1String("--assoc"))
            assoc = true;
        else
            return BdkUsageError();
    }
    RegisterGuiIdentTables();
    RegisterGuiClasses();
    TdtmStyle::SetSettingsFileOverride(settings);
    std::unique_ptr<TdtmStyle> style(JxCreateComponent<TdtmStyle>());
    if (assoc)
        style->CheckFileAssociationBDX();
    BdkOut(style->SettingsFileName() + u'\n');
    // A settings file that cannot be written ends the command with its reason.
    style->SaveSettingsFile();
    style.reset();
    return 0;
}

