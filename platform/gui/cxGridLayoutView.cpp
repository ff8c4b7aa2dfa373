// The layout view: the current record of a data source as captioned groups
// of labelled editors bound to its fields.

#include "cxGridLayoutView.h"

#include "cxCellText.h"

#include "RtlApplication.h"
#include "RtlFormatSettings.h"
#include "RtlScope.h"
#include "cxDataSourceModel.h"
#include "uDAFields.h"
#include "uDAMemDataTable.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Items

TcxGridDBLayoutViewItem::TcxGridDBLayoutViewItem(TcxGridDBLayoutView *AView)
    : QObject(AView), FView(AView), FDataBinding(new TcxGridItemDataBinding(this)),
      FOptions(new TcxGridLayoutItemOptions(this)), FProperties(new TcxEditProperties(this))
{
    FDataBinding->setObjectName(QStringLiteral("DataBinding"));
    FOptions->setObjectName(QStringLiteral("Options"));
    FProperties->setObjectName(QStringLiteral("Properties"));
    // The string form of connect is used because the three objects are handled through plain
    // QObject pointers. A change in any of them surfaces as the item's own Changed, which
    // CreateItem ties to LayoutChanged and so to a rebuild of the editors.
    for (QObject *o : std::initializer_list<QObject *>{FDataBinding, FOptions, FProperties})
        connect(o, SIGNAL(Changed()), this, SIGNAL(Changed()));
}

void TcxGridDBLayoutViewItem::SetRepositoryItem(TcxEditRepositoryItem *AItem)
{
    FRepositoryItem = AItem;
    // The repository item takes part in EditKind, so the site has to build its editor anew.
    emit Changed();
}

TDAField *TcxGridDBLayoutViewItem::Field() const
{
    // The field is looked up by name on each call instead of being kept, so a change of data
    // source or field layout leaves no stale pointer here. Callers must allow for null.
    const DataSourceModel *model = FView->Model();
    return model->Field(model->FieldIndex(FDataBinding->FieldName()));
}

Cx::TcxEditKind TcxGridDBLayoutViewItem::EditKind() const
{
    return Cx::EditKindOf(EffectiveProperties()->Kind(), FRepositoryItem != nullptr, Field());
}

bool TcxGridDBLayoutViewItem::CanEdit() const
{
    // The view, the item and its effective properties can each forbid editing by themselves,
    // whatever the data allows.
    if (!FView->OptionsData()->Editing() || !FOptions->Editing() || EffectiveProperties()->ReadOnly())
        return false;
    const TDAField *f = Field();
    const TDADataTable *t = FView->Model()->DataSet();
    // Just plain data fields can be edited, not calculated or lookup ones. An empty table has no
    // row to change, except in dsInsert, where the new record already has an edit buffer.
    return f && t && t->Active() && !t->ReadOnly() && !f->ReadOnly() && f->FieldKind() == fkData &&
           (!t->IsEmpty() || t->State() == dsInsert);
}

// ---------------------------------------------------------------------------
// View

TcxGridDBLayoutView::TcxGridDBLayoutView(QObject *AOwner)
    : TcxCustomGridView(AOwner), FModel(new DataSourceModel(this)),
      FOptionsData(new TcxGridLayoutViewOptionsData(this)), FOptionsView(new TcxGridLayoutViewOptionsView(this)),
      FOptionsCustomize(new TcxGridLayoutViewOptionsCustomize(this))
{
    FOptionsData->setObjectName(QStringLiteral("OptionsData"));
    FOptionsView->setObjectName(QStringLiteral("OptionsView"));
    FOptionsCustomize->setObjectName(QStringLiteral("OptionsCustomize"));
    // Two signals split the work by cost. LayoutChanged makes the site throw away its editors and
    // build new ones; RecordChanged just refills the existing ones. Cursor moves and edits must
    // stay on the second, or the user would lose focus and cursor at each change.
    connect(FOptionsData, &TcxGridLayoutViewOptionsData::Changed, this, &TcxGridDBLayoutView::LayoutChanged);
    connect(FOptionsView, &TcxGridLayoutViewOptionsView::Changed, this, &TcxGridDBLayoutView::LayoutChanged);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TcxGridDBLayoutView::RecordChanged);
    connect(FModel, &QAbstractItemModel::dataChanged, this, &TcxGridDBLayoutView::RecordChanged);
    connect(FModel, &DataSourceModel::CursorMoved, this, &TcxGridDBLayoutView::RecordChanged);
    connect(FModel, &DataSourceModel::StateChanged, this, &TcxGridDBLayoutView::RecordChanged);
    connect(FModel, &DataSourceModel::EditBufferChanged, this, &TcxGridDBLayoutView::RecordChanged);
    connect(FModel, &DataSourceModel::FieldLayoutChanged, this, &TcxGridDBLayoutView::LayoutChanged);
}

TcxGridDBLayoutView::~TcxGridDBLayoutView()
{
    // The model is a child and would be deleted later, in the QObject base destructor. Detaching
    // the source here happens while the view's own members still exist.
    FModel->SetDataSource(nullptr);
}

TDADataSource *TcxGridDBLayoutView::DataSource() const
{
    return FModel->DataSource();
}

void TcxGridDBLayoutView::SetDataSource(TDADataSource *ASource)
{
    FModel->SetDataSource(ASource);
    // Editor kind, caption and maximum length are derived from the fields, so a new source calls
    // for a rebuild and not just a refresh.
    emit LayoutChanged();
}

bool TcxGridDBLayoutView::Active() const
{
    return FModel->Active();
}

TcxGridLayoutGroup *TcxGridDBLayoutView::AddGroup(const QString &ACaption)
{
    auto *group = new TcxGridLayoutGroup(this);
    group->SetCaption(ACaption);
    // Connected after the caption is set, so that setting it causes no rebuild. The group joins
    // FGroups before the signal, because the site walks that list while handling it.
    connect(group, &TcxGridLayoutGroup::Changed, this, &TcxGridDBLayoutView::LayoutChanged);
    FGroups.push_back(group);
    emit LayoutChanged();
    return group;
}

TcxGridDBLayoutViewItem *TcxGridDBLayoutView::CreateItem(TcxGridLayoutGroup *AGroup, const QString &AFieldName,
                                                         const QString &ACaption)
{
    auto *item = new TcxGridDBLayoutViewItem(this);
    // The view's name followed by the field's: view "Card" and field "City" give "CardCity".
    // Rebuild gives the editor the same name.
    item->setObjectName(objectName() + AFieldName);
    item->DataBinding()->SetFieldName(AFieldName);
    item->SetCaption(ACaption);
    // An item without a group is reachable through ItemByFieldName but gets no editor, since the
    // site walks the groups.
    if (!AGroup)
        item->SetVisible(false);
    // The setters above run before this connection and trigger no rebuild for a half-prepared
    // item.
    connect(item, &TcxGridDBLayoutViewItem::Changed, this, &TcxGridDBLayoutView::LayoutChanged);
    FItems.push_back(item);
    if (AGroup)
        AGroup->Add(item);
    emit LayoutChanged();
    return item;
}

TcxGridDBLayoutViewItem *TcxGridDBLayoutView::ItemByFieldName(const QString &AFieldName) const
{
    // The comparison ignores case, and the first item bound to the field wins if there are
    // several.
    for (TcxGridDBLayoutViewItem *item : FItems)
        if (item->DataBinding()->FieldName().compare(AFieldName, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

Value TcxGridDBLayoutView::ItemValue(const TcxGridDBLayoutViewItem *AItem) const
{
    const TDAField *f = AItem ? AItem->Field() : nullptr;
    const TDADataTable *t = FModel->DataSet();
    // Null covers every case without a record: no field, no table, a closed table, or an empty one
    // that is not inserting.
    if (!f || !t || !t->Active() || (t->IsEmpty() && t->State() != dsInsert))
        return Value::Null();
    return f->AsVariant(); // the current row, or the edit buffer
}

void TcxGridDBLayoutView::SetItemValue(TcxGridDBLayoutViewItem *AItem, const Value &AValue)
{
    TDAField *f = AItem ? AItem->Field() : nullptr;
    TDADataTable *t = FModel->DataSet();
    if (!f || !t || !t->Active())
        return;
    // Writing a field needs a record in edit or insert state, so browsing switches to editing
    // first. The change stays in the edit buffer; nothing is posted here.
    if (!t->Editing())
        t->Edit();
    f->SetAsVariant(AValue);
}

QWidget *TcxGridDBLayoutView::ItemEditor(const TcxGridDBLayoutViewItem *AItem) const
{
    return FSite ? FSite->ItemEditor(AItem) : nullptr;
}

QWidget *TcxGridDBLayoutView::CreateSite(QWidget *AParent)
{
    auto *site = new TcxGridLayoutViewSite(this, AParent);
    // The view remembers the latest site made, and both Site and ItemEditor answer for that one.
    FSite = site;
    return site;
}

QWidget *TcxGridDBLayoutView::Site() const
{
    return FSite.data();
}

// ---------------------------------------------------------------------------
// Site

TcxGridLayoutViewSite::TcxGridLayoutViewSite(TcxGridDBLayoutView *AView, QWidget *AParent)
    : QScrollArea(AParent), FView(AView)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    connect(AView, &TcxGridDBLayoutView::LayoutChanged, this, &TcxGridLayoutViewSite::Rebuild);
    connect(AView, &TcxGridDBLayoutView::RecordChanged, this, &TcxGridLayoutViewSite::Refresh);
    // The signals above report later changes, so the first set of editors has to be built by hand.
    Rebuild();
}

QWidget *TcxGridLayoutViewSite::ItemEditor(const TcxGridDBLayoutViewItem *AItem) const
{
    for (const auto &[item, editor] : FEditors)
        if (item == AItem)
            return editor;
    return nullptr;
}

void TcxGridLayoutViewSite::Rebuild()
{
    // The list holds bare pointers to editors that setWidget deletes below together with the old
    // content, so it is emptied first and refilled as new ones are made.
    FEditors.clear();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(6, 6, 6, 6);
    QWidget *firstEditor = nullptr;
    for (int g = 0; g < FView->GroupCount(); ++g) {
        TcxGridLayoutGroup *group = FView->Groups(g);
        if (!group->Visible())
            continue;
        auto *box = new QGroupBox(group->Caption(), content);
        auto *form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        for (TcxGridDBLayoutViewItem *item : group->Items()) {
            if (!item->Visible())
                continue;
            QWidget *editor = nullptr;
            switch (item->EditKind()) {
            case Cx::ekCheckBox: {
                auto *check = new QCheckBox(box);
                // The clicked signal comes from the user and not from setCheckState, so Refresh
                // can set the box without storing anything.
                connect(check, &QCheckBox::clicked, this, [this, item] { ItemEdited(item); });
                editor = check;
                break;
            }
            case Cx::ekMemo: {
                auto *memo = new QPlainTextEdit(box);
                memo->setMinimumHeight(3 * fontMetrics().height() + 8);
                memo->setTabChangesFocus(true);
                // textChanged also fires when Refresh sets the text, hence the test of
                // FRefreshing. While the user types, each change is stored at once.
                connect(memo, &QPlainTextEdit::textChanged, this, [this, item] {
                    if (!FRefreshing)
                        ItemEdited(item);
                });
                editor = memo;
                break;
            }
            default: {
                auto *line = new QLineEdit(box);
                // A line is stored when Enter is pressed or focus leaves, not at each key, so a
                // half-typed number is not parsed.
                connect(line, &QLineEdit::editingFinished, this, [this, item] { ItemEdited(item); });
                if (item->EditKind() == Cx::ekHyperLink) {
                    line->setToolTip(QStringLiteral("Ctrl+klik otevře adresu"));
                    // The line edit handles its own mouse presses; the filter lets eventFilter see
                    // a Ctrl+click first.
                    line->installEventFilter(this);
                }
                editor = line;
                break;
            }
            }
            editor->setObjectName(item->objectName());
            // For a sized string field the input stops at the field's length: Size 30 accepts 30
            // characters. A size of 0 sets no limit.
            if (const TDAField *f = item->Field(); f && IsSizedStringType(f->DataType()) && f->Size() > 0)
                if (auto *line = qobject_cast<QLineEdit *>(editor))
                    line->setMaxLength(f->Size());
            QString caption = item->Caption();
            // The item's caption comes first, then the field's display name. If both are empty the
            // label stays empty, without a lone colon.
            if (caption.isEmpty())
                if (const TDAField *f = item->Field())
                    caption = f->DisplayName();
            form->addRow(caption.isEmpty() ? QString() : caption + u':', editor);
            FEditors.emplace_back(item, editor);
            if (!firstEditor)
                firstEditor = editor;
        }
        layout->addWidget(box);
    }
    layout->addStretch(1);
    // QScrollArea takes ownership of the new content and deletes the previous one with its
    // editors.
    setWidget(content);
    // Focus given to the site goes on to the first visible editor.
    if (firstEditor)
        setFocusProxy(firstEditor);
    // The new editors are still blank and have no read-only state until this call fills them from
    // the current record.
    Refresh();
}

bool TcxGridLayoutViewSite::eventFilter(QObject *AObject, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        for (const auto &[item, editor] : FEditors)
            if (editor == AObject && item->EditKind() == Cx::ekHyperLink &&
                (mouse->modifiers() & Qt::ControlModifier)) {
                if (auto *line = qobject_cast<QLineEdit *>(editor))
                    CxEdit::OpenHyperlink(line->text(), item->EffectiveProperties()->Prefix());
                // The press is consumed, so Ctrl+click does not also move the cursor. A plain
                // click falls through to the base and edits as usual.
                return true;
            }
    }
    return QScrollArea::eventFilter(AObject, AEvent);
}

void TcxGridLayoutViewSite::Refresh()
{
    // Marks changes made by this method, so that the editors' signals are not taken for user input
    // and stored back.
    FRefreshing = true;
    for (const auto &[item, editor] : FEditors) {
        // Storing a value changes the edit buffer, which can lead back here through RecordChanged.
        // The editor being stored is left alone, so its text and cursor survive.
        if (item == FStoring)
            continue;
        const Value v = FView->ItemValue(item);
        const bool editable = item->CanEdit();
        if (auto *check = qobject_cast<QCheckBox *>(editor)) {
            const int state = item->EffectiveProperties()->CheckState(v);
            // State 1 is checked and 0 unchecked; other values, such as a state for null, show as
            // partially checked.
            check->setCheckState(state == 1 ? Qt::Checked : (state == 0 ? Qt::Unchecked : Qt::PartiallyChecked));
            // A check box has no read-only mode, so it is disabled, while the text editors turn
            // read-only and still allow selecting and copying.
            check->setEnabled(editable);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            const QString text = v.IsEmptyOrNull() ? QString() : v.ToString();
            // Setting equal text again would reset the cursor and the undo history, so it is
            // replaced only on a real difference.
            if (!CxEdit::SameMemoText(CxEdit::MemoText(memo), text)) {
                // a new text keeps the cursor where the user left it
                const int position = memo->textCursor().position();
                memo->setPlainText(text);
                if (memo->hasFocus()) {
                    QTextCursor cursor = memo->textCursor();
                    // setPlainText puts the cursor at the start. The old position is restored but
                    // capped: 40 in a new text of 25 characters becomes 25.
                    cursor.setPosition(std::min<int>(position, int(text.size())));
                    memo->setTextCursor(cursor);
                }
            }
            memo->setReadOnly(!editable);
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            QString text;
            if (!v.IsEmptyOrNull()) {
                if (v.IsFloat() || v.kind() == Value::Kind::Currency) {
                    const double d = v.ToDouble();
                    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3.
                    // The C locale gives a point, which is then swapped: with a comma as
                    // separator, 1234.5 reads "1234,5". Infinity and NaN show as empty.
                    text = std::isfinite(d) ? QLocale::c().toString(d, 'g', 15).replace(
                                                  u'.', FormatSettings().DecimalSeparator)
                                            : QString();
                } else {
                    text = v.ToString();
                }
            }
            // Text the user is still typing, modified and focused, is not overwritten. Once focus
            // is gone or nothing was typed, the stored value takes over.
            if ((!line->isModified() || !line->hasFocus()) && line->text() != text) {
                const int position = line->cursorPosition();
                line->setText(text);
                if (line->hasFocus())
                    line->setCursorPosition(std::min<int>(position, int(text.size())));
            }
            line->setReadOnly(!editable);
        }
    }
    FRefreshing = false;
}

void TcxGridLayoutViewSite::ItemEdited(TcxGridDBLayoutViewItem *AItem)
{
    // CanEdit is asked again at the moment of the edit, because the table may have changed since
    // the editor was last refreshed.
    if (FRefreshing || !AItem->CanEdit())
        return;
    QWidget *editor = ItemEditor(AItem);
    try {
        Value value;
        if (auto *check = qobject_cast<QCheckBox *>(editor)) {
            const TDAField *f = AItem->Field();
            value = AItem->EffectiveProperties()->CheckValue(check->isChecked(), f && IsStringType(f->DataType()));
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            const QString text = CxEdit::MemoText(memo);
            value = text.isEmpty() ? Value::Null() : Value(text);
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // editingFinished also fires when focus merely passes through. Without this test, a
            // number shown with fifteen digits would be written back over the more exact stored
            // value.
            if (!line->isModified())
                return;
            const QString text = line->text();
            if (AItem->EditKind() == Cx::ekCalc) {
                // A calculator item must hold a number. The exception goes to the handler below,
                // before the modified flag is cleared and before the table is touched.
                if (!CxEdit::ParseNumber(text, value))
                    throw EConvertError(QStringLiteral("Neplatná číselná hodnota: \"%1\"").arg(text));
            } else {
                // Empty text is stored as null, not as an empty string.
                value = text.isEmpty() ? Value::Null() : Value(text);
            }
            // Cleared before storing, so pressing Enter and then leaving the line does not store
            // the same text twice.
            line->setModified(false);
        }
        const Value old = FView->ItemValue(AItem);
        // The comparisons with the old value keep an edit without effect from switching the table
        // into edit mode. Null and empty count as equal here; two texts must match exactly, or for
        // a memo by SameMemoText.
        if (value.IsNull() && old.IsEmptyOrNull())
            return;
        if (!value.IsNull() && !old.IsEmptyOrNull() && value.IsText() && old.IsText() &&
            (value.ToString() == old.ToString() ||
             (AItem->EditKind() == Cx::ekMemo && CxEdit::SameMemoText(value.ToString(), old.ToString()))))
            return;
        // the editor keeps its text and cursor while the value is stored
        FStoring = AItem;
        // Runs on leaving the try block, also when SetItemValue throws. FStoring is therefore null
        // by the time the handler calls Refresh, which then includes this editor.
        const TScopeExit stored([this] { FStoring = nullptr; });
        FView->SetItemValue(AItem, value);
    } catch (...) {
        ApplicationHandleException();
        // Brings the editors back to the stored values after a failure. A line that is still
        // modified and focused keeps its text, so a number that failed to parse on Enter can be
        // corrected in place.
        Refresh();
    }
}
