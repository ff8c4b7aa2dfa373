#include "jxGuiStartup.h"

#include "GuiGraphics.h"
#include "jxClassesPersistent.h"

#include <mutex>

namespace {

TJxIntIdents ToIntIdents(std::span<const TGuiIdent> idents)
{
    TJxIntIdents out;
    out.reserve(idents.size());
    for (const TGuiIdent &i : idents)
        out.emplace_back(i.Value, QString::fromLatin1(i.Name));
    return out;
}

} // namespace

void RegisterGuiIdentTables()
{
    // Once only: a table registered again would replace one that a reader may hold.
    static std::once_flag once;
    std::call_once(once, [] {
        JxRegisterIntIdents(QStringLiteral("TColor"), ToIntIdents(ColorIdents()));
        JxRegisterIntIdents(QStringLiteral("TCursor"), ToIntIdents(CursorIdents()));
    });
}
