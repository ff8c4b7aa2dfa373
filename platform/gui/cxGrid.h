#pragma once
// The grid control and its levels. A grid shows the view of its first level
// through that view's site (the widget that takes the focus); further levels
// are detail levels, which the forms of this program do not use.

#include <QPointer>
#include <QWidget>
#include <vector>

class TcxCustomGridView;
class TcxGrid;

class TcxGridLevel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *GridView READ GridViewObject WRITE SetGridViewObject)
public:
    explicit TcxGridLevel(QObject *AOwner = nullptr);
    ~TcxGridLevel() override;

    TcxGrid *Control() const { return FControl; }
    TcxCustomGridView *GridView() const;
    void SetGridView(TcxCustomGridView *AView);
    QObject *GridViewObject() const;
    void SetGridViewObject(QObject *AView);
    // Child levels (details).
    int Count() const { return int(FItems.size()); }
    TcxGridLevel *Items(int AIndex) const { return FItems[size_t(AIndex)]; }
    TcxGridLevel *Add();
    TcxGridLevel *ParentLevel() const { return FParent; }

private:
    friend class TcxGrid;
    QPointer<TcxGrid> FControl;
    QPointer<QObject> FGridView;
    TcxGridLevel *FParent = nullptr;
    std::vector<TcxGridLevel *> FItems;
};

class TcxGrid : public QWidget {
    Q_OBJECT
public:
    explicit TcxGrid(QWidget *AParent = nullptr);
    ~TcxGrid() override;

    // The top levels; the first one's view is shown.
    int LevelCount() const { return int(FLevels.size()); }
    TcxGridLevel *Levels(int AIndex) const { return FLevels[size_t(AIndex)]; }
    TcxGridLevel *AddLevel();
    // The shown view and the focused view (the same here).
    TcxCustomGridView *ActiveView() const;
    TcxCustomGridView *FocusedView() const { return ActiveView(); }
    // Update bracket of the shown view's data controller.
    void BeginUpdate();
    void EndUpdate();

    // The level asks to show its view again.
    void LevelViewChanged(TcxGridLevel *ALevel);

protected:
    void focusInEvent(QFocusEvent *AEvent) override;

private:
    friend class TcxGridLevel;
    void ShowView(TcxCustomGridView *AView);
    std::vector<TcxGridLevel *> FLevels;
    QPointer<QWidget> FSite;
};
