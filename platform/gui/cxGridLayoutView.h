#pragma once
// The layout view: the current record of a data source as captioned groups
// of items, each item a label and an editor bound to a field. It shows no
// other record and has no navigation, inserting or deleting of its own; it
// follows the table's cursor. Edits assign values to the table's edit
// buffer (entering edit mode); posting or cancelling is the caller's.
// The view is read-only as a whole (OptionsData.Editing off) or per item.

#include "cxGridTableView.h"

#include <QPointer>
#include <QScrollArea>
#include <vector>

class DataSourceModel;
class QFormLayout;
class QGroupBox;
class QLabel;
class TcxGridDBLayoutView;

class TcxGridLayoutItemOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(bool Filtering READ Filtering WRITE SetFiltering)
    CX_OPTION(bool, Editing, true)
    CX_OPTION(bool, Filtering, true)
public:
    explicit TcxGridLayoutItemOptions(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridDBLayoutViewItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TcxGridItemDataBinding *DataBinding READ DataBinding CONSTANT)
    Q_PROPERTY(TcxGridLayoutItemOptions *Options READ Options CONSTANT)
    Q_PROPERTY(TcxEditProperties *Properties READ Properties CONSTANT)
    Q_PROPERTY(TcxEditRepositoryItem *RepositoryItem READ RepositoryItem WRITE SetRepositoryItem)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    CX_OPTION(QString, Caption, QString())
    CX_OPTION(bool, Visible, true)
public:
    explicit TcxGridDBLayoutViewItem(TcxGridDBLayoutView *AView);
    TcxGridDBLayoutView *GridView() const { return FView; }
    TcxGridItemDataBinding *DataBinding() const { return FDataBinding; }
    TcxGridLayoutItemOptions *Options() const { return FOptions; }
    TcxEditProperties *Properties() const { return FProperties; }
    TcxEditRepositoryItem *RepositoryItem() const { return FRepositoryItem; }
    void SetRepositoryItem(TcxEditRepositoryItem *AItem);
    TcxEditProperties *EffectiveProperties() const { return FRepositoryItem ? FRepositoryItem->Properties() : FProperties; }
    Cx::TcxEditKind EditKind() const;
    TDAField *Field() const;
    // The item may be edited now (the view's and the item's options, the field's ReadOnly).
    bool CanEdit() const;
signals:
    void Changed();

private:
    TcxGridDBLayoutView *FView;
    TcxGridItemDataBinding *FDataBinding;
    TcxGridLayoutItemOptions *FOptions;
    TcxEditProperties *FProperties;
    QPointer<TcxEditRepositoryItem> FRepositoryItem;
};

class TcxGridLayoutGroup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    CX_OPTION(QString, Caption, QString())
    CX_OPTION(bool, Visible, true)
public:
    explicit TcxGridLayoutGroup(QObject *AOwner = nullptr) : QObject(AOwner) {}
    const std::vector<TcxGridDBLayoutViewItem *> &Items() const { return FItems; }
    void Add(TcxGridDBLayoutViewItem *AItem) { FItems.push_back(AItem); emit Changed(); }
signals:
    void Changed();

private:
    friend class TcxGridDBLayoutView;
    std::vector<TcxGridDBLayoutViewItem *> FItems;
};

class TcxGridLayoutViewOptionsData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Deleting READ Deleting WRITE SetDeleting)
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(bool Inserting READ Inserting WRITE SetInserting)
    CX_OPTION(bool, Deleting, false)
    CX_OPTION(bool, Editing, true)
    CX_OPTION(bool, Inserting, false)
public:
    explicit TcxGridLayoutViewOptionsData(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridLayoutViewOptionsView : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool RecordCaptionVisible READ RecordCaptionVisible WRITE SetRecordCaptionVisible)
    Q_PROPERTY(bool ScrollBars READ ScrollBars WRITE SetScrollBars)
    CX_OPTION(bool, RecordCaptionVisible, false)
    CX_OPTION(bool, ScrollBars, true)
public:
    explicit TcxGridLayoutViewOptionsView(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridLayoutViewOptionsCustomize : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool ItemFiltering READ ItemFiltering WRITE SetItemFiltering)
    CX_OPTION(bool, ItemFiltering, false)
public:
    explicit TcxGridLayoutViewOptionsCustomize(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
signals:
    void Changed();
};

class TcxGridDBLayoutView : public TcxCustomGridView {
    Q_OBJECT
    Q_PROPERTY(TcxGridLayoutViewOptionsData *OptionsData READ OptionsData CONSTANT)
    Q_PROPERTY(TcxGridLayoutViewOptionsView *OptionsView READ OptionsView CONSTANT)
    Q_PROPERTY(TcxGridLayoutViewOptionsCustomize *OptionsCustomize READ OptionsCustomize CONSTANT)
public:
    Q_INVOKABLE explicit TcxGridDBLayoutView(QObject *AOwner = nullptr);
    ~TcxGridDBLayoutView() override;

    TDADataSource *DataSource() const;
    void SetDataSource(TDADataSource *ASource);
    DataSourceModel *Model() const { return FModel; }
    bool Active() const;

    TcxGridLayoutViewOptionsData *OptionsData() const { return FOptionsData; }
    TcxGridLayoutViewOptionsView *OptionsView() const { return FOptionsView; }
    TcxGridLayoutViewOptionsCustomize *OptionsCustomize() const { return FOptionsCustomize; }

    TcxGridLayoutGroup *AddGroup(const QString &ACaption);
    int GroupCount() const { return int(FGroups.size()); }
    TcxGridLayoutGroup *Groups(int AIndex) const { return FGroups[size_t(AIndex)]; }
    // A new item bound to a field, in a group (nullptr: hidden, in no group).
    TcxGridDBLayoutViewItem *CreateItem(TcxGridLayoutGroup *AGroup, const QString &AFieldName,
                                        const QString &ACaption = QString());
    int ItemCount() const { return int(FItems.size()); }
    TcxGridDBLayoutViewItem *Items(int AIndex) const { return FItems[size_t(AIndex)]; }
    TcxGridDBLayoutViewItem *ItemByFieldName(const QString &AFieldName) const;

    // The current record's value of an item (the edit buffer while editing).
    Value ItemValue(const TcxGridDBLayoutViewItem *AItem) const;
    // Assigns a value (entering edit mode); EConvertError for a value the field refuses.
    void SetItemValue(TcxGridDBLayoutViewItem *AItem, const Value &AValue);
    // The editor widget of an item on the site, or nullptr.
    QWidget *ItemEditor(const TcxGridDBLayoutViewItem *AItem) const;

    QWidget *CreateSite(QWidget *AParent) override;
    QWidget *Site() const override;

signals:
    void LayoutChanged();
    // The record shown or its values changed.
    void RecordChanged();

private:
    friend class TcxGridDBLayoutViewItem;
    friend class TcxGridLayoutViewSite;
    DataSourceModel *FModel;
    TcxGridLayoutViewOptionsData *FOptionsData;
    TcxGridLayoutViewOptionsView *FOptionsView;
    TcxGridLayoutViewOptionsCustomize *FOptionsCustomize;
    std::vector<TcxGridLayoutGroup *> FGroups;
    std::vector<TcxGridDBLayoutViewItem *> FItems;
    QPointer<class TcxGridLayoutViewSite> FSite;
};

// The focus widget of a layout view.
class TcxGridLayoutViewSite : public QScrollArea {
    Q_OBJECT
public:
    TcxGridLayoutViewSite(TcxGridDBLayoutView *AView, QWidget *AParent);
    TcxGridDBLayoutView *GridView() const { return FView; }
    QWidget *ItemEditor(const TcxGridDBLayoutViewItem *AItem) const;

protected:
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;

private:
    void Rebuild();
    void Refresh();
    void ItemEdited(TcxGridDBLayoutViewItem *AItem);
    TcxGridDBLayoutView *FView;
    std::vector<std::pair<TcxGridDBLayoutViewItem *, QWidget *>> FEditors;
    bool FRefreshing = false;
    // The item whose editor's text is being stored: the editor already shows
    // it, and writing it back would move the cursor.
    TcxGridDBLayoutViewItem *FStoring = nullptr;
};
