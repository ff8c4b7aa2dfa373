/*
 * Lets the user add and delete records in whichever grid view is the current target. The insert
 * and delete actions work out their enabled state in UpdateTarget from the view's data source,
 * table and options, and act in ExecuteOnTarget on the target handed to them. For a deletion, a
 * prompt object supplies the noun and its gender, GetPromptText adds the agreeing adjective, and
 * records go only once the questions that apply are answered yes.
 */
#pragma once
// The record actions: inserting a record into the focused grid (acxDataInsert),
// editing it in a form (acxDataEdit, hidden: no edit form registers here),
// deleting the marked, selected or focused records (acxDataDelete) and all
// records (acxDataDeleteAll), with the Czech questions they ask.

#include "RtlPersistent.h"
#include "jxCxCustomAction.h"
#include "jxCxUtils.h"

#include <QString>
#include <vector>

class TcxGridDataController;

enum TjxDataActionType { datEdit, datInsert, datDelete };
// Tells how the records were found, not which they are: it chooses the adjective of the question
// and is passed on to BeforeDataDelete.
enum TjxDataDeleteSelectionType { ddstMarked, ddstSelected, ddstFocused, ddstAll };

class TjxCustomEditAction : public TjxCustomCxAction {
    Q_OBJECT
public:
    using TjxCustomCxAction::TjxCustomCxAction;
    virtual TjxDataActionType EditType() const = 0;
};

class TcxDataInsert : public TjxCustomEditAction {
    Q_OBJECT
public:
    explicit TcxDataInsert(QObject *AOwner = nullptr);
    TjxDataActionType EditType() const override { return datInsert; }
    QString GetDefaultCaption() const override { return QStringLiteral("Přidat"); }
    void UpdateTarget(QObject *ATarget) override;
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
};

// HandlesTarget and SupportsTarget both answer no for every target, so ExecuteOnTarget has nothing
// to do and is empty.
class TcxDataEdit : public TjxCustomEditAction {
    Q_OBJECT
public:
    explicit TcxDataEdit(QObject *AOwner = nullptr);
    TjxDataActionType EditType() const override { return datEdit; }
    QString GetDefaultCaption() const override { return QStringLiteral("Vlastnosti"); }
    bool HandlesTarget(QObject *ATarget) override;
    bool SupportsTarget(const TjxCxTarget &) override { return false; }
    void ExecuteOnTarget(const TjxCxTarget &) override {}
};

// (Sender, table name, record count, confirmation, AText in and out, AGender in and out)
using TPromptTextOnGetText =
    TMethod<void(QObject *, const QString &, int, bool, QString &, TPromptTextGender &)>;

// Holds the noun of the delete questions in the forms Czech needs; an empty form falls back to a
// built-in word in GetText. The gender has to match the nouns, because the adjective follows it:
// for one marked record feminine gives "označenou", neuter "označené".
class TMultiPromptText : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString ItemsText READ ItemsText WRITE SetItemsText)
    Q_PROPERTY(QString ItemsTextConfirm READ ItemsTextConfirm WRITE SetItemsTextConfirm)
    Q_PROPERTY(int ItemTextGender READ ItemTextGenderInt WRITE SetItemTextGenderInt)
public:
    explicit TMultiPromptText(QObject *AOwner = nullptr) : TPersistent(AOwner) {}
    QString ItemsText() const { return FItemsText; }
    void SetItemsText(const QString &A) { FItemsText = A; }
    QString ItemsTextConfirm() const { return FItemsTextConfirm; }
    void SetItemsTextConfirm(const QString &A) { FItemsTextConfirm = A; }
    TPromptTextGender ItemTextGender() const { return FItemTextGender; }
    void SetItemTextGender(TPromptTextGender A) { FItemTextGender = A; }
    int ItemTextGenderInt() const { return int(FItemTextGender); }
    void SetItemTextGenderInt(int A) { FItemTextGender = TPromptTextGender(A); }
    QString ItemText() const { return FItemText; }
    void SetItemText(const QString &A) { FItemText = A; }
    // Called at the end of each GetText, so twice for one deletion when the second question is
    // asked: first with false, then with true as the confirmation argument.
    TPromptTextOnGetText OnGetText;
    // The item text for a count ("položek", "položky", "položku" when empty) and its gender.
    QString GetText(const QString &ATableName, int ARecordCount, TPromptTextGender &AGender, bool AConfirm) const;

private:
    QString FItemsText, FItemsTextConfirm, FItemText;
    TPromptTextGender FItemTextGender = ptggFeminine;
};

// Publishes the singular noun, which the base stores and uses for a count of 1 but does not offer
// as a property.
class TPromptText : public TMultiPromptText {
    Q_OBJECT
    Q_PROPERTY(QString ItemText READ ItemText WRITE SetItemText)
public:
    using TMultiPromptText::TMultiPromptText;
};

// BeforeDataDelete (Sender, data controller, selection, records, AMessage in and out, AHandled in and out)
using TjxBeforeDataDeleteEvent = TMethod<void(QObject *, TcxGridDataController *, TjxDataDeleteSelectionType,
                                              const std::vector<int> &, QString &, bool &)>;

// Shares the enabled-state check and the question text; which records go, and how often the user
// is asked, is left to ExecuteOnTarget of the derived classes.
class TjxCustomDataDelete : public TjxCustomEditAction {
    Q_OBJECT
public:
    explicit TjxCustomDataDelete(QObject *AOwner = nullptr);
    TjxDataActionType EditType() const override { return datDelete; }
    void UpdateTarget(QObject *ATarget) override;
    // "Opravdu chcete odstranit ..."; the adjective by selection and gender.
    static QString GetPromptText(const QString &ATableName, TjxDataDeleteSelectionType ASelection,
                                 const TMultiPromptText *APromptText, int ARecordCount);
    // The table named by the first key field's origin ("TABLE.field"), else empty.
    static QString GetDeleteTableName(TcxGridDataController *AController);

protected:
    // Matters in TcxDataDelete::ConfirmDelete, and there only for a single record;
    // TcxDataDeleteAll asks whatever its value.
    bool FPromptBefore = true;
};

class TcxDataDelete : public TjxCustomDataDelete {
    Q_OBJECT
public:
    explicit TcxDataDelete(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Odstranit"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
    bool ConfirmDelete(QObject *AControl, TcxGridDataController *AController, const std::vector<int> &ARecordList,
                       TjxDataDeleteSelectionType ASelection);
    bool PromptBefore() const { return FPromptBefore; }
    void SetPromptBefore(bool A) { FPromptBefore = A; }
    bool PromptConfirm() const { return FPromptConfirm; }
    void SetPromptConfirm(bool A) { FPromptConfirm = A; }
    bool PromptConfirmOneItem() const { return FPromptConfirmOneItem; }
    void SetPromptConfirmOneItem(bool A) { FPromptConfirmOneItem = A; }
    TPromptText *PromptText() const { return FPromptText; }
    TjxBeforeDataDeleteEvent BeforeDataDelete;

private:
    // Adds the second question for several records; for a single one FPromptConfirmOneItem must be
    // on as well.
    bool FPromptConfirm = false;
    bool FPromptConfirmOneItem = false;
    // Created in the constructor with the action as its owner; GetText passes parent() to
    // OnGetText as the sender.
    TPromptText *FPromptText;
};

// Deletes the records a grid filter hides as well, so the number in its question can exceed the
// rows on screen.
class TcxDataDeleteAll : public TjxCustomDataDelete {
    Q_OBJECT
public:
    explicit TcxDataDeleteAll(QObject *AOwner = nullptr);
    QString GetDefaultCaption() const override { return QStringLiteral("Odstranit vše"); }
    void ExecuteOnTarget(const TjxCxTarget &ATarget) override;
    TMultiPromptText *PromptText() const { return FPromptText; }

private:
    TMultiPromptText *FPromptText;
};
