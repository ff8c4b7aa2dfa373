#pragma once
// The base of the two document frames: the banded item grid bound to the
// document module's flat view, the classification columns and the grouping
// built from the view, group rows named after the classification lists, and
// the five operations through which the main window drives a document
// (initialize, open, save, save as, finish).
//
// Change tracking: the document has unsaved changes when the view's log is
// not empty or the change stamp of the document's tables moved since the
// frame took it as clean (at the end of an open, after each save). The stamp
// counts every post and delete through any cursor, the cards' clones
// included, and a failed save leaves it moved.

#include "GuiForms.h"
#include "asBildora.dmBDXClass.h"
#include "cxGridDataController.h"
#include "jxUtils.h"
#include "RtlMethod.h"
#include "Value.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QStackedWidget;
class TcxCustomGridTableView;
class TcxDrawCell;
class TcxGrid;
class TcxGridColumn;
class TcxGridDBBandedTableView;
class TcxGridLevel;
class TdtmBDX;

class TfraBase : public TFrame {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfraBase")
public:
    explicit TfraBase(QWidget *AParent = nullptr);
    ~TfraBase() override;

    // --- the item grid's columns ------------------------------------------------------
    // How a column is made; every option not named is off: AddColumn({.Name =
    // "grdViewQ", .Field = "Q", .Visible = true, .Editing = true, .Focusing = true, .Width = 75}).
    struct TColumnDef {
        const char *Name = nullptr;
        const char *Field = nullptr; // the view field; none for a column of the grid's own values
        bool Visible = false;
        bool Editing = false;  // its cells can be edited
        bool Focusing = false; // its cells can take the focus
        int Width = 0;         // 0: the grid's default width
        const char *DisplayFormat = nullptr;
    };
    // The columns of every document frame, in band 0 in this order, each with
    // the frame's reference to it.
    struct TDocumentColumn {
        TcxGridColumn *TfraBase::*Member;
        TColumnDef Def;
    };
    static const std::vector<TDocumentColumn> &DocumentColumns();
    // A new column of AView made as ADef says (its header on top); whoever
    // shows a grid as the frames do makes its columns with it.
    static TcxGridColumn *CreateColumn(TcxGridDBBandedTableView *AView, const TColumnDef &ADef);
    // The footer and group summaries of every document frame, for the
    // columns of DocumentColumns that AView has (found by name).
    static void AddDocumentSummaries(TcxGridDBBandedTableView *AView);

    // --- the document -------------------------------------------------------------
    // The document module of the open document (owned by the frame), or nullptr.
    TdtmBDX *BDXModule() const;
    QString OpenedFileName() const { return FOpenedFileName; }
    bool FileIsOpened() const { return FFileIsOpened; }

    // The module class of the documents the frame shows.
    virtual TdtmBDX_Class ModuleClass() const = 0;

    // --- the five operations ----------------------------------------------------------
    // Creates an empty document module of ModuleClass (unless OpenDocument
    // handed one over) and binds the grid to its view.
    virtual void Initialize();
    // Stores the supplier data (only for a file that was opened), closes the
    // view, removes the built columns, unbinds the grid and frees the module.
    virtual void Finish();
    // The open: takes over a module the document was read into (the open
    // road of Sotex.frDocument.h; its class must be ModuleClass or one
    // derived from it), initializes the frame with it and shows the document
    // under AFileName. Frees an open document first.
    void OpenDocument(std::unique_ptr<TdtmBDX> AModule, const QString &AFileName);
    // Saves a changed document under its name (nothing when unchanged), with
    // BeforeWrite first; AShowInfo shows the notice.
    virtual void DoSaveChanges(bool AShowInfo);
    // Writes the document under a new name, with the view's changes and a
    // change record only when it changed; a failed write keeps the old name.
    virtual void DoSaveAs(const QString &AFileName);
    // Whether the document has unsaved changes. With APostChanges an open
    // cell editor is committed and pending edits are posted first.
    bool DataChanged(bool APostChanges);

    // --- components -------------------------------------------------------------------------
    QStackedWidget *pgeBase = nullptr;
    QWidget *tabView = nullptr;
    TcxGrid *cgrView = nullptr;
    TcxGridLevel *levView = nullptr;
    TcxGridDBBandedTableView *grdView = nullptr;
    TcxDrawCell *DrawCell = nullptr;
    TcxGridColumn *grdViewMark = nullptr;
    TcxGridColumn *grdViewexpItemGUID = nullptr;
    TcxGridColumn *grdViewiteOrder = nullptr;
    TcxGridColumn *grdViewimpItemGUID = nullptr;
    TcxGridColumn *grdViewCode = nullptr;
    TcxGridColumn *grdViewDescr = nullptr;
    TcxGridColumn *grdViewiteUnit = nullptr;
    TcxGridColumn *grdViewQ = nullptr;
    TcxGridColumn *grdViewQOrig = nullptr;
    TcxGridColumn *grdViewunitPrice = nullptr;
    TcxGridColumn *grdViewPrice = nullptr;
    TcxGridColumn *grdViewvatRate = nullptr;
    TcxGridColumn *grdViewunitWeight = nullptr;
    TcxGridColumn *grdViewWeight = nullptr;
    TcxGridColumn *grdViewunitRubbish = nullptr;
    TcxGridColumn *grdViewRubbish = nullptr;
    TcxGridColumn *grdViewcomment = nullptr;
    TcxGridColumn *grdViewFullDescr = nullptr;
    TcxGridColumn *grdViewQBill = nullptr;

    // The frame's actions; their shortcuts are live while the frame is shown.
    const std::vector<QAction *> &FrameActions() const { return FActions; }
    QAction *FrameAction(const QString &AName) const;
    // The grid's context menu (the main window's).
    void SetGridPopupMenu(QMenu *AMenu);

    // --- further operations ------------------------------------------------------------------
    // The classification columns and the grouping from the module's view.
    void BuildHscColumns(TcxGridDBBandedTableView *AView);
    void RemoveHscColumns(TcxGridDBBandedTableView *AView);
    // The grouped columns the frame did not build, in grouping order.
    static std::vector<TcxGridColumn *> UserGroupedColumns(const TcxGridDBBandedTableView *AView);
    // The classification identifier of a built column ("<view>HSC_12" -> 12), or -1.
    static int GetHscColumnID(const TcxGridDBBandedTableView *AView, const TcxGridColumn *AColumn);
    // "položka" for 1, "položky" for 2 to 4, "položek" otherwise.
    static QString ItemCountWord(int ACount);
    // Collapses every group, focuses the first row and selects it alone.
    void FocusFirstRow(TcxGridDBBandedTableView *AView);
    // A deferred event that executes ASender as an action.
    void ExecuteSenderAction(QObject *ASender, quintptr AWParam, qintptr ALParam);

    // Handlers.
    void DrawCellGetGroupText(QObject *ASender, TcxCustomGridTableView *AView, const Value &AValue,
                              TcxGridColumn *AGroupedColumn, QString &AText);
    void grdViewEditValueChanged(TcxCustomGridTableView *ASender, TcxGridColumn *AItem);

    // Recomputes the actions' enabled state once the event being handled is over.
    void ScheduleActionListUpdate();

    // The item of the grid's focused row: its RecID in the view, -1 while a
    // group row (or no row) is focused. The commands on "the focused item"
    // act on this item alone, wherever the view's cursor stands.
    int FocusedItemRecId() const;

protected:
    // Shows the document loaded into the module: remembers the file name,
    // ensures the own firm, opens the view (unless it is open) and sets
    // FileIsOpened; the subclass builds its columns.
    virtual void DoOpenDocument(const QString &AFileName);
    // Removes the columns built for the document (Finish).
    virtual void RemoveDocumentColumns();

    // While it lives: the hourglass, the view's update begun and the view
    // unbound from its data source; on every way out the data source is
    // bound again, the update ended and the cursor restored.
    class TViewRebuildGuard {
    public:
        explicit TViewRebuildGuard(TcxGridDBBandedTableView *AView);
        ~TViewRebuildGuard();
        TViewRebuildGuard(const TViewRebuildGuard &) = delete;
        TViewRebuildGuard &operator=(const TViewRebuildGuard &) = delete;

    private:
        TJxCursorGuard FCursor;
        TcxGridDataController *FController;
        TDADataSource *FSource;
        TcxGridViewUpdateGuard FUpdate;
    };

    QAction *NewAction(const char *AName, const QString &ACaption, const QKeySequence &AShortcut, int AImage);
    // Remembers the document's state as saved.
    void TakeCleanStamp();
    quint64 DocumentStamp() const;
    void SetFileIsOpened(bool AValue) { FFileIsOpened = AValue; }
    // Runs before a save writes (the offer asks for the bidder's name).
    virtual void BeforeWrite() {}
    // The number of marked items; with none, the warning that says so and 0.
    int MarksOrWarn();
    // Connects an action to a handler; an error of the handler is shown,
    // never passed to the event loop.
    template <class TFrameClass>
    void BindAction(QAction *AAction, void (TFrameClass::*AHandler)())
    {
        BindActionProc(AAction, [this, AHandler] { (static_cast<TFrameClass *>(this)->*AHandler)(); });
    }
    void BindActionProc(QAction *AAction, std::function<void()> AHandler);
    void SetOnActionListUpdate(std::function<void()> AHandler) { FOnActionListUpdate = std::move(AHandler); }
    // Executes the action once the event being handled is over (when it is enabled then).
    void PostSenderAction(QAction *AAction);

    // The view is open and shows at least one item.
    bool ViewHasRows() const;
    // Puts the view's cursor on the item of that RecID (the view's current
    // row is what the item dialog reads and writes); false when the view has
    // no such item, and the cursor stays.
    bool GoToViewItem(int ARecId);
    // Whether some item of the view has a full description.
    bool ViewHasFullDescr() const;
    // Commits an open cell editor and posts a pending edit of the view.
    void FinishCellEdit();
    // Writes the document under AFileName, with the view's changes and a
    // change record first when AWithChanges. When the write fails, the change
    // record of this attempt is removed again and the error reaches the caller;
    // the document stays changed. After a write the document counts as saved.
    void WriteDocument(const QString &AFileName, bool AWithChanges);
    // The order proposed for a new item: one more than the greatest order in
    // the group it goes into, the focused item's innermost group or the
    // focused group row's group (1 without grouping).
    int ProposedItemOrder();
    // "<hscID>=<value>" for each classification the grid groups by, with the
    // focused item's values; with a group row focused, for the levels of that
    // group and the ones above it.
    QStringList FocusedGroupValues() const;
    // Runs AEdit (a document operation over view items) on the RecIDs of
    // the marked records the grid shows, in one update of the grid and one
    // lock of the view that puts the position back. Afterwards the marks of
    // the shown records are removed; records the grid's filter hides keep
    // their marks and values.
    void EditMarkedRecords(const std::function<void(const std::vector<int> &ARecIds)> &AEdit);
    // Puts the columns into band 0 in the order given.
    void PlaceColumns(const std::vector<TcxGridColumn *> &AOrder);
    TcxGridColumn *AddColumn(const TColumnDef &ADef);
    // Fits the visible numeric columns, the marking column and the columns
    // with summaries to the document shown: their captions, numbers (the
    // least and the greatest of each column), group sums and footers show
    // whole in the fonts the grid paints them in. A column's own width is
    // the least it gets; a width the user set is left alone (a number too
    // wide for it shows the mark, a caption is cut). At an open (AOnOpen)
    // the width starts from the own width again, later it only grows: the
    // frame runs it again, deferred, whenever the view's values or sums
    // changed.
    void FitNumberColumns(bool AOnOpen = true);

    QString FOpenedFileName;
    std::vector<QAction *> FActions;

private:
    // The steps of the constructor: the view's options and band, the
    // document's columns, the footer and group sums, the group texts and
    // marks, and the actions following the focused item.
    void SetUpGridView();
    void AddDocumentColumns();
    void AddSummaries();
    void SetUpDrawCell();
    void FollowFocusedItem();
    // Frees the module, unbinding what shows it.
    void FreeModule();

    // The description of a classification value in its list, "" when none.
    QString HscDescription(int AHscID, const QString &AValue);

    std::unique_ptr<TdtmBDX> FModule;
    QHash<int, QHash<QString, QString>> FHscDescriptions; // hscID -> hsc -> descr
    const TdtmBDX *FHscModule = nullptr;
    quint64 FHscStamp = 0;
    std::function<void()> FOnActionListUpdate;
    class QTimer *FActionTimer = nullptr;
    class QTimer *FFitTimer = nullptr; // the columns fitted again after a change of values
    bool FFileIsOpened = false;
    quint64 FCleanStamp = 0;
};
