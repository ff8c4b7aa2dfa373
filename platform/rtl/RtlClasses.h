#pragma once
// Classes by name, collections and child components: what a stored layout
// needs to find, create and order the objects it names.
//
// Class registry: a class name (JxClassName) maps to a factory that makes an
// object of that class for an owner. It is the only way a stored layout
// creates objects, so a settings file can name nothing else. Registration
// happens at start-up; lookups are safe from any thread.
//
// Collections: an owned, ordered list of items of one class (the bands of a
// banded view, the links of a component state), published as a CONSTANT
// pointer property whose object implements IJxCollection.
//
// Child components: a component whose children are stored with it (a view's
// columns) implements IJxChildComponents.

#include "RtlComponent.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Makes an object for AOwner; nullptr when it cannot be made for that owner.
using TJxClassFactory = std::function<QObject *(QObject *AOwner)>;

// Registers (or replaces) the factory of a class name.
void JxRegisterClass(const QString &AClassName, TJxClassFactory AFactory);
// Registers T under its JxClassName with `new T(AOwner)`.
template <class T>
void JxRegisterClass()
{
    JxRegisterClass(JxClassName(&T::staticMetaObject), [](QObject *AOwner) -> QObject * { return new T(AOwner); });
}
void JxUnRegisterClass(const QString &AClassName);
bool JxIsClassRegistered(const QString &AClassName);
// A new object of the registered class (names compare exactly). Raises
// EClassNotFound "Class %s not found" for an unknown name; nullptr when the
// factory refuses the owner.
QObject *JxCreateObject(const QString &AClassName, QObject *AOwner);

// ---------------------------------------------------------------------------

class IJxCollection {
public:
    virtual int CollectionCount() const = 0;
    virtual QObject *CollectionItem(int AIndex) const = 0;
    // The class name of the items Add makes.
    virtual QString CollectionItemClassName() const = 0;
    // A new item at the end.
    virtual QObject *CollectionAdd() = 0;
    // A new item of a class derived from the item class; the base makes a
    // plain item for the item class itself and refuses (nullptr) any other.
    virtual QObject *CollectionAddOfClass(const QString &AClassName)
    {
        return AClassName == CollectionItemClassName() ? CollectionAdd() : nullptr;
    }
    virtual void CollectionClear() = 0;
    // A bracket around many changes; nested calls count.
    virtual void CollectionBeginUpdate() {}
    virtual void CollectionEndUpdate() {}

protected:
    ~IJxCollection() = default;
};
#define IJxCollection_iid "bdsotex.IJxCollection"
Q_DECLARE_INTERFACE(IJxCollection, IJxCollection_iid)

// A collection that owns its items (its QObject children). A derived class
// says how an item is made.
class TJxCollection : public QObject, public IJxCollection {
    Q_OBJECT
    Q_INTERFACES(IJxCollection)
public:
    explicit TJxCollection(QObject *AOwner = nullptr);
    ~TJxCollection() override;

    int Count() const { return int(FItems.size()); }
    QObject *Item(int AIndex) const { return FItems.at(size_t(AIndex)); }
    QObject *Add();
    void Delete(int AIndex);
    void Clear();
    int IndexOf(const QObject *AItem) const;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    int CollectionCount() const override { return Count(); }
    QObject *CollectionItem(int AIndex) const override { return Item(AIndex); }
    QObject *CollectionAdd() override { return Add(); }
    void CollectionClear() override { Clear(); }
    void CollectionBeginUpdate() override { BeginUpdate(); }
    void CollectionEndUpdate() override { EndUpdate(); }

signals:
    // The items changed (after the outermost EndUpdate when in a bracket).
    void Changed();

protected:
    // A new item owned by the collection.
    virtual QObject *CreateItem() = 0;
    void NotifyChanged();

private:
    std::vector<QObject *> FItems;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

// ---------------------------------------------------------------------------

class IJxChildComponents {
public:
    // The children stored with this component, in order; ARoot is the
    // owner of the tree being stored.
    virtual std::vector<QObject *> GetChildren(QObject *ARoot) const = 0;
    // Moves a child to position AOrder among the children.
    virtual void SetChildOrder(QObject *AChild, int AOrder) = 0;
    // This component when AChild is one of its children, else nullptr.
    virtual QObject *GetChildParent(const QObject *AChild) const = 0;
    // Makes AChild one of its children where it can.
    virtual void SetChildParent(QObject *AChild) = 0;

protected:
    ~IJxChildComponents() = default;
};
#define IJxChildComponents_iid "bdsotex.IJxChildComponents"
Q_DECLARE_INTERFACE(IJxChildComponents, IJxChildComponents_iid)
