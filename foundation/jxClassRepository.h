#pragma once
// The class repository: per class name, which property paths a stored layout
// keeps (section "<class>.Config", its key names in file order) and which
// values are put in place before stored ones are applied (section
// "<class>.Default", Name=Value lines). It is a settings file component whose
// content is normally its initial Items text.

#include "jxClassesIniFile.h"
#include "RtlStringList.h"

#include <QObject>
#include <QString>

// A component serves as a class repository when dynamic_cast to
// IjxClassRepository succeeds. A missing section gives an empty list.
class IjxClassRepository {
public:
    virtual ~IjxClassRepository() = default;
    virtual void GetConfigProperties(const QString &AClassName, TStringList &AList) = 0;
    virtual void GetDefaultValues(const QString &AClassName, TStringList &AList) = 0;
};

class TJxClassRepository : public TJxMemIniFile, public IjxClassRepository {
    Q_OBJECT
public:
    explicit TJxClassRepository(QObject *AOwner = nullptr);
    ~TJxClassRepository() override;

    void GetConfigProperties(const QString &AClassName, TStringList &AList) override;
    void GetDefaultValues(const QString &AClassName, TStringList &AList) override;
};
