// The drawdown's period dialogs: the billing period to draw the rest in
// ("Dočerpat") and a percentage for it ("Procentuální čerpání").

#include "Sotex.fm2btnPumperAll.h"

#include "cxEdit.h"
#include "jxStates.h"
#include "jxUtilsDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Offers billing periods as radio buttons in a grid and returns the number stored for the chosen
// one; a derived dialog adds a percentage below. Periods have to be added with AddPeriod before
// the dialog is shown, because its size is worked out from their count at that moment. A button's
// id in the group is also its index in FValues, and the lookups rely on the two staying in step.
constexpr int kPeriodColumns = 2;
// Pixels allowed for one row of buttons when FormShow works out the height of the group box.
constexpr int kPeriodRowHeight = 26;

} // namespace

Tfrm2btnPumperAll::Tfrm2btnPumperAll(QWidget *AParent) : Tfrm2btnBase(AParent)
{
    setObjectName(QStringLiteral("frm2btnPumperAll"));
    setWindowFlags(windowFlags() | Qt::Tool);
    ModuleState->SetActive(false);
    // The container holds the period choice as a widget of its own, so the choice can be hidden
    // without hiding a row that a derived dialog adds.
    lcrPeriod = new QWidget(pnlClient);
    lcrPeriod->setObjectName(QStringLiteral("lcrPeriod"));
    auto *layout = new QVBoxLayout(lcrPeriod);
    layout->setContentsMargins(0, 0, 0, 0);
    lciPeriod = new QWidget(lcrPeriod);
    lciPeriod->setObjectName(QStringLiteral("lciPeriod"));
    auto *itemLayout = new QVBoxLayout(lciPeriod);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    rgpPeriod = new QGroupBox(QStringLiteral("Vyberte období čerpání"), lciPeriod);
    rgpPeriod->setObjectName(QStringLiteral("rgpPeriod"));
    rgpPeriod->setAutoFillBackground(true);
    QPalette palette = rgpPeriod->palette();
    palette.setColor(QPalette::Window, QColor(242, 243, 244));
    rgpPeriod->setPalette(palette);
    FPeriodGrid = new QGridLayout(rgpPeriod);
    rgpPeriodButtons = new QButtonGroup(this);
    rgpPeriodButtons->setExclusive(true);
    itemLayout->addWidget(rgpPeriod);
    layout->addWidget(lciPeriod, 1);
    ClientLayout()->addWidget(lcrPeriod);
    ModuleEvents().OnShow = TNotifyEvent(this, &Tfrm2btnPumperAll::FormShow);
}

void Tfrm2btnPumperAll::AddPeriod(const QString &ACaption, int APerID)
{
    // Taken before the push_back, so it is the position the new value will get. The fifth period
    // has index 4 and goes to row 2, column 0, with button id 4 and its value in FValues[4].
    const int index = int(FValues.size());
    auto *button = new QRadioButton(ACaption, rgpPeriod);
    button->setObjectName(QStringLiteral("rgpPeriod%1").arg(index));
    FPeriodGrid->addWidget(button, index / kPeriodColumns, index % kPeriodColumns);
    rgpPeriodButtons->addButton(button, index);
    FValues.push_back(APerID);
}

int Tfrm2btnPumperAll::ItemIndex() const
{
    // The group reports -1 while no button is checked.
    return rgpPeriodButtons->checkedId();
}

void Tfrm2btnPumperAll::SetItemIndex(int AIndex)
{
    // An index without a button changes nothing, and the present choice stays.
    if (QAbstractButton *button = rgpPeriodButtons->button(AIndex))
        button->setChecked(true);
}

int Tfrm2btnPumperAll::ChosenPeriod() const
{
    const int index = ItemIndex();
    // With periods 11 and 12 added and the second button checked, index 1 gives 12. Without a
    // choice the result is -1.
    return index >= 0 && index < int(FValues.size()) ? FValues[size_t(index)] : -1;
}

void Tfrm2btnPumperAll::SetPeriodChoiceVisible(bool AValue)
{
    // Kept as a separate flag because isVisible() is false for any child until the dialog itself
    // is on screen.
    FChoiceVisible = AValue;
    lciPeriod->setVisible(AValue);
}

void Tfrm2btnPumperAll::FormShow(QObject *)
{
    if (FChoiceVisible) {
        // Rounds up to whole rows: five periods give (5 + 2 - 1) / 2 = 3 rows, so 78 pixels plus
        // the margins.
        const int rows = (PeriodCount() + kPeriodColumns - 1) / kPeriodColumns;
        const QMargins margins = rgpPeriod->contentsMargins();
        rgpPeriod->setMinimumHeight(rows * kPeriodRowHeight + margins.top() + margins.bottom());
        rgpPeriod->setMinimumWidth(450);
    }
    lcrPeriod->adjustSize();
    // The 12 stands for the client layout's margins, 6 on each side. The width is the larger of
    // contents and button panel; the heights are added up.
    resize(qMax(lcrPeriod->sizeHint().width() + 12, pnlButtons->sizeHint().width()),
           lcrPeriod->sizeHint().height() + 12 + pnlButtons->sizeHint().height());
}

void Tfrm2btnPumperAll::actOKExecute()
{
    // With the choice hidden no period is needed, and OK goes through. Otherwise mrNone makes the
    // base class keep the dialog open.
    if (FChoiceVisible && ItemIndex() < 0) {
        SetModalResult(mrNone);
        JxShowWarning(QStringLiteral("Vyberte období čerpání"));
    }
}

Tfrm2btnPumperPercent::Tfrm2btnPumperPercent(QWidget *AParent) : Tfrm2btnPumperAll(AParent)
{
    setObjectName(QStringLiteral("frm2btnPumperPercent"));
    // Placed inside lcrPeriod, so the inherited FormShow counts this row when it measures the
    // container, and it remains when the period choice is hidden.
    lciPumpPercent = new QWidget(lcrPeriod);
    lciPumpPercent->setObjectName(QStringLiteral("lciPumpPercent"));
    auto *row = new QHBoxLayout(lciPumpPercent);
    row->setContentsMargins(0, 6, 0, 0);
    lblPumpPercent = new QLabel(QStringLiteral("% čerpání"), lciPumpPercent);
    lblPumpPercent->setObjectName(QStringLiteral("lblPumpPercent"));
    edtPumpPercent = new TcxCalcEdit(lciPumpPercent);
    edtPumpPercent->setObjectName(QStringLiteral("edtPumpPercent"));
    edtPumpPercent->setFixedWidth(150);
    edtPumpPercent->SetValue(0);
    lblPumpPercent->setBuddy(edtPumpPercent);
    row->addWidget(lblPumpPercent);
    row->addWidget(edtPumpPercent);
    row->addStretch(1);
    // Appended after lciPeriod, which the base constructor has already added, so the percentage
    // appears below the periods.
    lcrPeriod->layout()->addWidget(lciPumpPercent);
}
