#pragma once
// Routines that the grid extensions share: the focused grid-family control,
// the data source behind a data controller, the key field
// names of a controller, the key text of a data group used by record
// marking, deleting a list of records, and the Czech word choice by
// grammatical gender used in delete prompts.

#include <QObject>
#include <QString>
#include <vector>

class TDADataSource;
class TcxCustomGridView;
class TcxGridDataController;

// A grid site: the widget that shows a grid view and takes the focus
// (TcxGridSite for the table views, TcxGridLayoutViewSite for the layout view).
bool IsGridSite(const QObject *AObject);
// A grid-family control: a grid site or the grid (TcxGrid) that holds one.
bool IsGridControl(const QObject *AObject);
// The view shown by a grid site, or nullptr.
TcxCustomGridView *GetSiteView(const QObject *ASite);

// The focused grid-family object: the active control when it is a grid
// control or a grid view; else its nearest parent that is a grid control;
// else nullptr.
QObject *GetFocusedGridControl();
// The nearest parent (the control itself included) that is a grid control.
QObject *FindGridControlParent(QObject *AControl);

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

enum TPromptTextGender : int { ptggMasculineAnimate, ptggMasculineInanimate, ptggFeminine, ptggNeuter };
// The word for the gender; any other value gives the feminine word.
void ChooseByGender(TPromptTextGender AGender, const QString &AFeminine, const QString &AMasculineAnimate,
                    const QString &AMasculineInanimate, const QString &ANeuter, QString &AResult);
