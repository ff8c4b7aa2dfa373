#pragma once
// A frame that shows one firm of the document and its persons: the firm as a
// single record at the top, the persons below. It works on clones of the
// document's firm and person tables: they share the rows, each with a cursor
// and an edit buffer of its own, so nothing moves in the document's tables
// and an edit stays in the firm clone's buffer until PostUpdates.

#include "GuiForms.h"

class QMenu;
class TDADataSource;
class TJxDAMemDataTable;
class TcxGrid;
class TcxGridDBBandedTableView;
class TcxGridDBLayoutView;
class TcxGridLevel;
class TdtmBDX;

class TfraFirm : public TFrame {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "TfraFirm")
public:
    explicit TfraFirm(QWidget *AParent = nullptr);
    ~TfraFirm() override;

    // Shows the firm AFirID of the module; its persons when AShowPerson.
    void OpenData(TdtmBDX *ABDXModule, int AFirID, bool AShowPerson);
    void CloseData();
    // Posts a pending edit of the firm (and of a person).
    void PostUpdates();
    // Drops a pending edit of the firm (and of a person).
    void CancelUpdates();
    // Whether the firm's name, as edited, is filled in. Posts nothing.
    bool CheckFilledDescr() const;

    // Makes the firm's items and the persons editable (the supplier card).
    void SetEditable(bool AValue);

    TJxDAMemDataTable *tblFirm = nullptr;
    TJxDAMemDataTable *tblPerson = nullptr;
    TDADataSource *dtsFirm = nullptr;
    TDADataSource *dtsPerson = nullptr;
    TcxGrid *cgrFirm = nullptr;
    TcxGridLevel *levFirm = nullptr;
    TcxGridDBLayoutView *layFirm = nullptr;
    TcxGrid *cgrPerson = nullptr;
    TcxGridLevel *levPerson = nullptr;
    TcxGridDBBandedTableView *grdPerson = nullptr;

private:
    void BuildFirmLayout();
    void BuildPersonView();
    void PersonNewRecord(class TDADataTable *ATable);
    TdtmBDX *FBDXModule = nullptr;
    int FFirID = -1;
};
