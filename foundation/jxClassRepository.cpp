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
