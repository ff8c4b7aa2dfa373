// Classes by name, collections and child components: the registry of
// factories through which a stored layout finds, creates and orders objects.

#include "RtlClasses.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

namespace {

// Creates objects by class name and keeps ordered lists of owned items. JxCreateObject looks a
// factory up in a map guarded by a mutex and runs it after the lock is released. A TJxCollection
// takes items off its list before deleting them, so the handler that watches for items destroyed
// elsewhere finds nothing and does not notify a second time. Notifications inside an update
// bracket are held back and merged into one.
struct TClassRegistry {
    QMutex Lock;
    QHash<QString, TJxClassFactory> Factories;
};

TClassRegistry &Registry()
{
    // Built on first use, so a class may register itself from a static initialiser in another
    // source file.
    static TClassRegistry registry;
    return registry;
}

} // namespace

void JxRegisterClass(const QString &AClassName, TJxClassFactory AFactory)
{
    TClassRegistry &r = Registry();
    QMutexLocker locker(&r.Lock);
    r.Factories.insert(AClassName, std::move(AFactory));
}

void JxUnRegisterClass(const QString &AClassName)
{
    TClassRegistry &r = Registry();
    QMutexLocker locker(&r.Lock);
    r.Factories.remove(AClassName);
}

bool JxIsClassRegistered(const QString &AClassName)
{
    TClassRegistry &r = Registry();
    QMutexLocker locker(&r.Lock);
    return r.Factories.contains(AClassName);
}

QObject *JxCreateObject(const QString &AClassName, QObject *AOwner)
{
    // A copy, because the factory runs outside the lock: QMutex is not recursive, and a factory
    // that creates a nested object by name would otherwise block on itself.
    TJxClassFactory factory;
    {
        TClassRegistry &r = Registry();
        QMutexLocker locker(&r.Lock);
        const auto it = r.Factories.constFind(AClassName);
        if (it != r.Factories.constEnd())
            factory = *it;
    }
    if (!factory)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(AClassName));
    return factory(AOwner);
}

// ---------------------------------------------------------------------------

TJxCollection::TJxCollection(QObject *AOwner) : QObject(AOwner) {}

TJxCollection::~TJxCollection()
{
    // Emptying FItems first matters: the destroyed handler would otherwise erase from the vector
    // while qDeleteAll walks it.
    std::vector<QObject *> items;
    items.swap(FItems);
    qDeleteAll(items);
}

QObject *TJxCollection::Add()
{
    QObject *item = CreateItem();
    if (!item)
        return nullptr;
    FItems.push_back(item);
    // Covers an item deleted by other code. The signal comes from the QObject destructor, so AItem
    // is good for comparing addresses but no longer for use as its own class.
    connect(item, &QObject::destroyed, this, [this](QObject *AItem) {
        const auto it = std::find(FItems.begin(), FItems.end(), AItem);
        if (it != FItems.end()) {
            FItems.erase(it);
            NotifyChanged();
        }
    });
    NotifyChanged();
    return item;
}

void TJxCollection::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    QObject *item = FItems[size_t(AIndex)];
    FItems.erase(FItems.begin() + AIndex);
    delete item;
    NotifyChanged();
}

void TJxCollection::Clear()
{
    if (FItems.empty())
        return;
    std::vector<QObject *> items;
    items.swap(FItems);
    qDeleteAll(items);
    NotifyChanged();
}

int TJxCollection::IndexOf(const QObject *AItem) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), AItem);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TJxCollection::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, which keeps the count from going
    // negative.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    if (FChangedInUpdate) {
        FChangedInUpdate = false;
        emit Changed();
    }
}

void TJxCollection::NotifyChanged()
{
    if (FUpdateCount > 0)
        FChangedInUpdate = true;
    else
        emit Changed();
}
