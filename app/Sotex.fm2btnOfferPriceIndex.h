#pragma once
// The index by which the prices of the marked offer items change.

#include "RtlComponent.h"
#include "Sotex.fm2btnBase.h"

class QLabel;
class TcxCalcEdit;

class Tfrm2btnOfferPriceIndex : public Tfrm2btnBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnOfferPriceIndex")
public:
    Q_INVOKABLE explicit Tfrm2btnOfferPriceIndex(QWidget *AParent = nullptr);

    QLabel *lblPriceIndex = nullptr;
    TcxCalcEdit *edtPriceIndex = nullptr;
};
