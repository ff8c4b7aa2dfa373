#pragma once
// TPersistent: the base of option sub-objects that belong to a component
// (a grid view's OptionsView, a column's Position...). The owner is also the
// QObject parent, so the sub-object lives exactly as long as its component.
// Its published values are its Q_PROPERTYs; a stored layout reaches them by
// dotted paths such as "OptionsView.Footer".

#include <QObject>

class TPersistent : public QObject {
    Q_OBJECT
public:
    explicit TPersistent(QObject *AOwner = nullptr) : QObject(AOwner) {}

    QObject *GetOwner() const { return parent(); }

    // Copies every stored, writable property of ASource that this object
    // publishes under the same name (through QVariant); nothing without a source.
    virtual void Assign(const QObject *ASource);
};
