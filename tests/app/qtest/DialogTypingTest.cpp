// Typed text is kept as typed: every editable text field of every dialog and
// card of the frames takes keys as a user types them, into an empty field and
// after the text a field already holds, and OK stores exactly that text in
// the document's tables. The fields are found among the dialog's widgets, so
// a field added later is typed into too (and fails here until its value can
// be read back).

#include "FrameTestUtil.h"

#include "Sotex.fm2btnItem.h"
#include "Sotex.fm2btnOfferCard.h"
#include "Sotex.fm2btnOfferPriceIndex.h"
#include "Sotex.fm2btnPumperAll.h"
#include "Sotex.fm2btnPumperCard.h"
#include "Sotex.fm2btnSupplierCard.h"
#include "Sotex.frOffer.h"
#include "Sotex.frPumper.h"
#include "cxEdit.h"
#include "cxGridLayoutView.h"
#include "jxCxGridDrawCell.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

namespace {

// What one field was given, and what it must hold after OK.
struct TTyped {
    QString Field; // the bound field's name, else the editor's object name
    bool Numeric = false;
    QString Expected;
};

// Reads a field's stored value after OK; nullopt: the dialog stores no such field.
using TStoredValue = std::function<std::optional<Value>(const QString &AField)>;

const QString TextFirst = QStringLiteral("Nabídka");
const QString TextMore = QStringLiteral(" úpravě");
const QString NumberFirst = QStringLiteral("12");
const QString NumberMore = QStringLiteral("5");

QString EditorText(QWidget *AEditor)
{
    if (auto *line = qobject_cast<QLineEdit *>(AEditor))
        return line->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(AEditor))
        return memo->toPlainText();
    return QString();
}

bool IsEditableText(QWidget *AWidget)
{
    if (!AWidget->isVisible() || !AWidget->isEnabled())
        return false;
    if (auto *line = qobject_cast<QLineEdit *>(AWidget))
        return !line->isReadOnly();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(AWidget))
        return !memo->isReadOnly();
    return false;
}

// The layout item whose editor a widget is, or nullptr.
TcxGridDBLayoutViewItem *LayoutItemOf(QWidget *ADialog, QWidget *AEditor)
{
    for (TcxGridDBLayoutView *view : ADialog->findChildren<TcxGridDBLayoutView *>())
        for (int i = 0; i < view->ItemCount(); ++i)
            if (view->ItemEditor(view->Items(i)) == AEditor)
                return view->Items(i);
    return nullptr;
}

// Types text as the keyboard does: keyClicks for plain letters, a key event
// carrying the character for the others (ě, š, ...), which QTest has no key for.
void TypeText(QWidget *AEditor, const QString &AText)
{
    QString plain;
    for (const QChar c : AText) {
        if (c.unicode() < 0x80) {
            plain += c;
            continue;
        }
        QTest::keyClicks(AEditor, plain);
        plain.clear();
        QTest::sendKeyEvent(QTest::Click, AEditor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClicks(AEditor, plain);
}

// Types into one field as a user does: the field takes the focus; an empty
// round clears a text left there (select all, Delete) and types the first
// text, the other round goes to the end and adds more.
TTyped TypeInto(QWidget *ADialog, QWidget *AEditor, bool AEmpty)
{
    TTyped typed;
    TcxGridDBLayoutViewItem *item = LayoutItemOf(ADialog, AEditor);
    typed.Field = item ? item->DataBinding()->FieldName() : AEditor->objectName();
    typed.Numeric = qobject_cast<TcxCalcEdit *>(AEditor) || (item && item->EditKind() == Cx::ekCalc);
    const bool memo = qobject_cast<QPlainTextEdit *>(AEditor) != nullptr;

    AEditor->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    const QString before = EditorText(AEditor);
    QString text = AEmpty ? (typed.Numeric ? NumberFirst : TextFirst) : (typed.Numeric ? NumberMore : TextMore);
    if (AEmpty && !before.isEmpty()) {
        QTest::keyClick(AEditor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(AEditor, Qt::Key_Delete);
    } else if (!AEmpty) {
        QTest::keyClick(AEditor, Qt::Key_End, memo ? Qt::ControlModifier : Qt::NoModifier);
    }
    const QString kept = AEmpty ? QString() : before;
    if (auto *line = qobject_cast<QLineEdit *>(AEditor); line && line->maxLength() < 32767)
        text = text.left(std::max<qsizetype>(0, line->maxLength() - kept.size()));
    TypeText(AEditor, text);
    typed.Expected = kept + text;
    return typed;
}

// Types into every editable text field of the dialog, page by page.
QList<TTyped> TypeIntoFields(QWidget *ADialog, bool AEmpty)
{
    ADialog->activateWindow();
    QApplication::setActiveWindow(ADialog);
    (void)QTest::qWaitForWindowActive(ADialog); // typing below works either way offscreen
    QList<QWidget *> done;
    QList<TTyped> typed;
    auto typeVisible = [&] {
        for (QWidget *w : ADialog->findChildren<QWidget *>())
            if (!done.contains(w) && IsEditableText(w)) {
                done << w;
                typed << TypeInto(ADialog, w, AEmpty);
            }
    };
    typeVisible();
    for (QTabWidget *pages : ADialog->findChildren<QTabWidget *>())
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QApplication::processEvents();
            typeVisible();
        }
    return typed;
}

// Opens a dialog through its action, types into it and presses OK.
template <class T>
QList<TTyped> TypeInDialog(QAction *AAction, bool AEmpty)
{
    QList<TTyped> typed;
    bool shown = false;
    WhenDialogShows<T>([&](T *ADialog) {
        shown = true;
        typed = TypeIntoFields(ADialog, AEmpty);
        QTest::mouseClick(ADialog->btnOK, Qt::LeftButton);
        if (ADialog->isVisible()) {
            QTest::mouseClick(ADialog->btnCancel, Qt::LeftButton);
            typed.clear();
            QFAIL("OK did not close the dialog");
        }
    });
    AAction->trigger();
    if (!shown)
        QTest::qFail("the dialog did not show", __FILE__, __LINE__);
    return typed;
}

void CheckStored(const QString &ADialog, const QList<TTyped> &ATyped, const TStoredValue &AStored)
{
    for (const TTyped &t : ATyped) {
        const QString where = ADialog + QStringLiteral(", ") + t.Field + QStringLiteral(": ");
        const std::optional<Value> stored = AStored(t.Field);
        QVERIFY2(stored.has_value(), qPrintable(where + QStringLiteral("the typed value is not stored")));
        if (t.Numeric) {
            Value expected;
            QVERIFY(CxEdit::ParseNumber(t.Expected, expected));
            const double got = stored->IsEmptyOrNull() ? 0 : stored->ToDouble();
            QVERIFY2(std::abs(got - expected.ToDouble()) < 1e-9,
                     qPrintable(where + QString::number(got) + QStringLiteral(" != ") + t.Expected));
        } else {
            const QString got = stored->IsEmptyOrNull() ? QString() : stored->ToString();
            QVERIFY2(got == t.Expected, qPrintable(where + u'"' + got + QStringLiteral("\" != \"") + t.Expected + u'"'));
        }
    }
}

// A field of the current row of a table, by name without regard to case.
std::optional<Value> FieldValue(TDADataTable *ATable, const QString &AField)
{
    if (TDAField *field = ATable->FindField(AField))
        return field->AsVariant();
    return std::nullopt;
}

// The bidder's or supplier's firm of the document, as the card shows it.
TStoredValue OwnFirm(TdtmBDX *AModule)
{
    return [AModule](const QString &AField) -> std::optional<Value> {
        if (!AModule->FindFirmByRole(QStringLiteral("D")))
            return std::nullopt;
        return FieldValue(AModule->tblFirm, AField);
    };
}

// The view's row of an item, by its own GUID; the item dialog's "Comment" is
// the bidder's comment of the item.
TStoredValue ViewItem(TdtmBDX *AModule, const QString &AGuid)
{
    return [AModule, AGuid](const QString &AField) -> std::optional<Value> {
        TDADataTable *view = AModule->qryView;
        const int row = FindViewRecord(view, [view, AGuid] {
            return view->FieldByName(QStringLiteral("impItemGUID"))->AsString() == AGuid;
        });
        if (row < 0)
            return std::nullopt;
        TDARowReadGuard guard(*view, row);
        return FieldValue(view, AField.compare(QStringLiteral("Comment"), Qt::CaseInsensitive) == 0
                                    ? QStringLiteral("comment2")
                                    : AField);
    };
}

QString CopyOf(const QString &ASample, const QString &ATarget)
{
    QFile::remove(ATarget);
    if (!QFile::copy(QStringLiteral(BDK_SAMPLES_DIR "/") + ASample, ATarget))
        return QString();
    QFile::setPermissions(ATarget, QFile::ReadOwner | QFile::WriteOwner);
    return ATarget;
}

} // namespace

class DialogTyping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TFrameTestEnvironment::InitTestCase(); }

    void offerDialogs_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("sample") << QStringLiteral("sample");
        QTest::newRow("generated") << QStringLiteral("generated");
    }
    void offerDialogs()
    {
        QFETCH(QString, document);
        TFrameTestEnvironment env;
        const QString file = document == QLatin1String("sample")
                                 ? CopyOf(QStringLiteral("demand.bdk"), env.Path(QStringLiteral("offer.bdk")))
                                 : WriteOffer(env.Path(QStringLiteral("offer.bdk")), OfferOptions(30, 2));
        QVERIFY(!file.isEmpty());
        TFrameHost<TfraOffer> host;
        host.Open(file);
        TfraOffer *f = host.Frame;
        TdtmBDX_Demand *m = OpenOfferModule();

        for (const bool empty : {true, false}) {
            const QString round = empty ? QStringLiteral(" (empty)") : QStringLiteral(" (more)");

            // the bidder's card
            QList<TTyped> typed = TypeInDialog<Tfrm2btnSupplierCard>(f->actOfferSupplier, empty);
            QVERIFY(!typed.isEmpty());
            CheckStored(QStringLiteral("Uchazeč") + round, typed, OwnFirm(m));

            // the offer's card: the bidder's comment
            typed = TypeInDialog<Tfrm2btnOfferCard>(f->actOfferCard, empty);
            QCOMPARE(typed.size(), 1);
            CheckStored(QStringLiteral("Karta nabídky") + round, typed,
                        [m](const QString &AField) -> std::optional<Value> {
                            if (AField != QLatin1String("supComment") ||
                                !m->tblProFirm->Locate(QStringLiteral("role"), Value(QStringLiteral("D"))))
                                return std::nullopt;
                            return m->tblProFirm_comment->AsVariant();
                        });
        }

        // the item dialog: a new item (its fields empty), then its properties
        QVERIFY(f->CanAppend());
        {
            f->ActionListUpdate();
            QVERIFY(f->actNewItem->isEnabled());
            QList<TTyped> typed = TypeInDialog<Tfrm2btnOfferItem>(f->actNewItem, true);
            QVERIFY(!typed.isEmpty());
            QString guid;
            const int added = FindViewRecord(m->qryView, [m] { return m->qryView_iteCode->AsString() == TextFirst; });
            QVERIFY(added >= 0);
            {
                TDARowReadGuard guard(*m->qryView, added);
                guid = m->qryView->FieldByName(QStringLiteral("impItemGUID"))->AsString();
            }
            QVERIFY(!guid.isEmpty());
            CheckStored(QStringLiteral("Nová položka"), typed, ViewItem(m, guid));
            for (const bool empty : {false, true}) {
                const int record = FindViewRecord(m->qryView, [m, guid] {
                    return m->qryView->FieldByName(QStringLiteral("impItemGUID"))->AsString() == guid;
                });
                FocusCell(f->grdView, record);
                f->ActionListUpdate();
                QVERIFY(f->actEditItem->isEnabled());
                typed = TypeInDialog<Tfrm2btnOfferItem>(f->actEditItem, empty);
                QVERIFY(!typed.isEmpty());
                CheckStored(QStringLiteral("Vlastnosti položky"), typed, ViewItem(m, guid));
            }
        }

        // the price index, typed over its 1 and after it
        const int record = FindViewRecord(m->qryView, [m] { return m->qryView_priceLock->AsString() != "T"; });
        QVERIFY(record >= 0);
        for (const bool empty : {true, false}) {
            FocusCell(f->grdView, record);
            m->qryView->Edit();
            m->qryView_unitPrice->SetAsFloat(10);
            m->qryView->Post();
            f->DrawCell->MarkRecords({record}, true);
            const QList<TTyped> typed = TypeInDialog<Tfrm2btnOfferPriceIndex>(f->actPriceIndex, empty);
            QCOMPARE(typed.size(), 1);
            CheckStored(QStringLiteral("Změna ceny"), typed, [f, record](const QString &) -> std::optional<Value> {
                return Value(f->grdView->CellValue(record, f->grdViewunitPrice).ToDouble() / 10);
            });
        }
    }

    void drawdownDialogs_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("sample") << QStringLiteral("sample");
        QTest::newRow("generated") << QStringLiteral("generated");
    }
    void drawdownDialogs()
    {
        QFETCH(QString, document);
        TFrameTestEnvironment env;
        TBdkGenOptions options;
        options.Type = QStringLiteral("pump");
        options.Items = 30;
        const QString file = document == QLatin1String("sample")
                                 ? CopyOf(QStringLiteral("pump.bdk"), env.Path(QStringLiteral("contract.bdk")))
                                 : WriteDrawdown(env.Path(QStringLiteral("contract.bdk")), options);
        QVERIFY(!file.isEmpty());
        TFrameHost<TfraPumper> host;
        host.Open(file);
        TfraPumper *f = host.Frame;
        TdtmBDX_Pump *m = OpenDrawdownModule();

        for (const bool empty : {true, false}) {
            const QList<TTyped> typed = TypeInDialog<Tfrm2btnSupplierCard>(f->actPumperSupplier, empty);
            QVERIFY(!typed.isEmpty());
            CheckStored(QStringLiteral("Dodavatel"), typed, OwnFirm(m));
        }

        // the contract's card shows only; a field made editable there must be stored
        const QList<TTyped> card = TypeInDialog<Tfrm2btnPumperCard>(f->actPumperCard, true);
        CheckStored(QStringLiteral("Karta zakázky"), card,
                    [](const QString &) -> std::optional<Value> { return std::nullopt; });

        // the percentage, typed over its 0 and after it
        const int period = f->GetSingleVisiblePeriod();
        QVERIFY(period > 0);
        const int record = FindViewRecord(m->qryView, [m] {
            const TDAField *lock = m->qryView->FindField(QStringLiteral("pumLock"));
            return !lock || lock->AsString() != QLatin1String("T");
        });
        QVERIFY(record >= 0);
        for (const bool empty : {true, false}) {
            f->DrawCell->MarkRecords({record}, true);
            const QList<TTyped> typed = TypeInDialog<Tfrm2btnPumperPercent>(f->actPumpPercent, empty);
            QCOMPARE(typed.size(), 1);
            CheckStored(QStringLiteral("Procentuální čerpání"), typed,
                        [m, record, period](const QString &) -> std::optional<Value> {
                            TDARowReadGuard guard(*m->qryView, record);
                            return FieldValue(m->qryView, QStringLiteral("pumPercent_%1").arg(period));
                        });
        }
    }
};

QTEST_MAIN(DialogTyping)
#include "DialogTypingTest.moc"
