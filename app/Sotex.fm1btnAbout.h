#pragma once
// The about box: the program's name, its version, a notice with the current
// year, the maker and a link to the maker's web address.

#include "GuiForms.h"

class QLabel;
class QPushButton;

class Tfrm1btnAbout : public TForm {
    Q_OBJECT
    Q_CLASSINFO("JxClassName", "Tfrm1btnAbout")
public:
    Q_INVOKABLE explicit Tfrm1btnAbout(QWidget *AParent = nullptr);

    QLabel *lblProduct = nullptr;
    QLabel *lblSubtitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblNotice = nullptr;
    QLabel *lblMaker = nullptr;
    QLabel *lblWeb = nullptr;
    QPushButton *btnOK = nullptr;

    // The notice for a year (years before 2007 count as 2006).
    static QString NoticeText(int AYear);
    // The maker's web address the link shows and opens.
    static QString WebAddress();

public slots:
    void lblWebClick();
};
