#pragma once
// Routines that the grid extensions share: the focused grid-family control
// and its kind, the data source behind a data controller, the key field
// names of a controller, the key text of a data group used by record
// marking, deleting a list of records, and the Czech word choice by
// grammatical gender used in delete prompts.

#include <QObject>
#include <QString>
#include <vector>

class TDADataSource;
class TcxCustomGridView;
class TcxGridDataController;

// Control kinds (class name -> kind): 1 TcxGrid, TcxExtLookupGrid; 2
// TcxDBVerticalGrid; 3 TcxDBTreeList; 4 TcxVerticalGrid; 5 TcxTreeList; 6
// TcxGridSite, TcxGridLayoutViewSite; 7 TcxPivotGrid; 8 TcxDBPivotGrid; 9
// TcxScheduler; 10 TcxGridLevel. 99: a focused control that is a grid view.
constexpr int cxkGridView = 99;
int GetControlKind(const QObject *AControl);
// View kinds: 1 TcxGridTableView ... 12 TcxGridDBLayoutView; -1 for anything else.
int GetViewKind(const QObject *AView);
// The view shown by a grid site, or nullptr.
TcxCustomGridView *GetSiteView(const QObject *ASite);

// The focused grid-family control and its kind: the active control when its
// class is a grid control (its kind) or a grid view (99); else its nearest
// parent that is a grid control; else nullptr with kind -1.
QObject *GetFocusedGridControl(int &AKind);
// The nearest parent (the control itself included) that is a grid control.
QObject *FindGridControlParent(QObject *AControl, int &AKind);

// The data source of a data controller: a grid's data controller's, or the
// object's published "DataSource" property; nullptr otherwise.
TDADataSource *GetControllerDataSource(QObject *AController);
// Binds a data controller (or an object with a published "DataSource") to a
// source; nullptr unbinds, and the grid empties.
void BindControllerDataSource(QObject *AController, TDADataSource *ASource);
// The key field names of a grid data controller; empty otherwise.
QString GetControllerKeyFieldNames(QObject *AController);

// Deletes records by identity in one update bracket; indexes out of range are skipped.
void DeleteRecordList(TcxGridDataController *AController, const std::vector<int> &AList);

// The key of a data group: "0:A@1:B", each part the level and the display
// text of that level's grouped value in the group's first record.
void GroupKeyText(const TcxGridDataController *AController, int AGroupIndex, QString &AText);

enum TPromptTextGender { ptggMasculineAnimate, ptggMasculineInanimate, ptggFeminine, ptggNeuter };
// The word for the gender; any other value gives the feminine word.
void ChooseByGender(TPromptTextGender AGender, const QString &AFeminine, const QString &AMasculineAnimate,
                    const QString &AMasculineInanimate, const QString &ANeuter, QString &AResult);
