#pragma once
// The period dialogs of the drawdown: the choice of a billing period
// ("Dočerpat") and, below it, a percentage ("Procentuální čerpání").

#include "RtlComponent.h"
#include "Sotex.fm2btnBase.h"

#include <vector>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class TcxCalcEdit;

class Tfrm2btnPumperAll : public Tfrm2btnBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnPumperAll")
public:
    Q_INVOKABLE explicit Tfrm2btnPumperAll(QWidget *AParent = nullptr);

    // The radio group of the periods: a caption and a value (the period's perID) per item.
    void AddPeriod(const QString &ACaption, int APerID);
    int PeriodCount() const { return int(FValues.size()); }
    // The chosen item, -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int AIndex);
    // The chosen period's perID, -1 when none.
    int ChosenPeriod() const;
    bool PeriodChoiceVisible() const { return FChoiceVisible; }
    void SetPeriodChoiceVisible(bool AValue);

    QWidget *lcrPeriod = nullptr;
    QWidget *lciPeriod = nullptr;
    QGroupBox *rgpPeriod = nullptr;
    QButtonGroup *rgpPeriodButtons = nullptr;

    void FormShow(QObject *Sender);
    void actOKExecute() override;

protected:
    QGridLayout *FPeriodGrid = nullptr;
    std::vector<int> FValues;
    bool FChoiceVisible = true;
};

class Tfrm2btnPumperPercent : public Tfrm2btnPumperAll {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnPumperPercent")
public:
    Q_INVOKABLE explicit Tfrm2btnPumperPercent(QWidget *AParent = nullptr);

    QWidget *lciPumpPercent = nullptr;
    QLabel *lblPumpPercent = nullptr;
    TcxCalcEdit *edtPumpPercent = nullptr;
};
