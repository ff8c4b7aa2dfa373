#pragma once
// The item dialog of both document frames: a new item or the properties of
// an item of an offer (modes 1 and 2) or a drawdown (modes 3 and 4). The
// item is edited in a local one-record table and written into the
// document's view on OK by the frame (FillViewItem). The drawdown's item
// properties are shown read-only: its view writes back period quantities
// only.

#include "Sotex.fm2btnBase.h"

#include <QStringList>

class TDADataSource;
class TJxDAMemDataTable;
class TcxGrid;
class TcxGridDBLayoutView;
class TcxGridLevel;
class TdtmBDX;

class Tfrm2btnOfferItem : public Tfrm2btnBase {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm2btnOfferItem")
public:
    enum TItemMode { imNewOfferItem = 1, imOfferItem = 2, imNewPumpItem = 3, imPumpItem = 4 };

    Q_INVOKABLE explicit Tfrm2btnOfferItem(QWidget *AParent = nullptr);
    ~Tfrm2btnOfferItem() override;

    // Stores the module and the mode, sets the caption and starts the local
    // record; AIteOrder (unless -1) is the proposed order.
    void Initialize(TdtmBDX *ABDXModule, int AMode, int AIteOrder);
    // Copies the view's current row into the local record.
    void FillOfferItem();
    // Writes the local record into the view: a new row in modes 1 and 3, the
    // current row otherwise; each line "<hscID>=<value>" sets that
    // classification of the item.
    void FillViewItem(const QStringList &AHSCValues);
    int Mode() const { return FMode; }
    bool IsReadOnly() const;

    TJxDAMemDataTable *tblOfferItem = nullptr;
    TDADataSource *dtsOfferItem = nullptr;
    TcxGrid *cgrOfferItem = nullptr;
    TcxGridLevel *levOfferItem = nullptr;
    TcxGridDBLayoutView *layOfferItem = nullptr;

    void actOKExecute() override;

private:
    TdtmBDX *FBDXModule = nullptr;
    int FMode = imNewOfferItem;
};
