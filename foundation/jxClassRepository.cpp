// The class repository: per class name, the property paths a stored layout
// keeps and the default values put in place before stored ones.

#include "jxClassRepository.h"

TJxClassRepository::TJxClassRepository(QObject *AOwner) : TJxMemIniFile(AOwner) {}

TJxClassRepository::~TJxClassRepository() = default;

void TJxClassRepository::GetConfigProperties(const QString &AClassName, TStringList &AList)
{
    IniFile()->ReadSection(AClassName + QStringLiteral(".Config"), AList);
}

void TJxClassRepository::GetDefaultValues(const QString &AClassName, TStringList &AList)
{
    IniFile()->ReadSectionValues(AClassName + QStringLiteral(".Default"), AList);
}
