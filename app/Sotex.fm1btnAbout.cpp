// The about box: the program's name and version, the copyright notice and
// the link to the maker's web address.

#include "Sotex.fm1btnAbout.h"

#include "OsSystem.h"
#include "cxEdit.h"
#include "jxUtils.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The labels and the button are created with the dialog as parent, so Qt deletes them with it.
Tfrm1btnAbout::Tfrm1btnAbout(QWidget *AParent) : TForm(AParent)
{
    setObjectName(QStringLiteral("frm1btnAbout"));
    setWindowTitle(QStringLiteral("O aplikaci bdSotex"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);
    lblProduct = new QLabel(QStringLiteral("bdSotex"), this);
    lblProduct->setObjectName(QStringLiteral("lblProduct"));
    QFont bold = lblProduct->font();
    bold.setBold(true);
    // Scales the default font instead of fixing a size: 10 points become 16.
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    lblProduct->setFont(bold);
    lblSubtitle = new QLabel(QStringLiteral("doplněk Bildora 4"), this);
    lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    lblVersion = new QLabel(QStringLiteral("Verze %1").arg(GetFileVersionStr(OsExecutablePath())), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblNotice = new QLabel(NoticeText(QDate::currentDate().year()), this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblMaker = new QLabel(QStringLiteral("Sotex"), this);
    lblMaker->setObjectName(QStringLiteral("lblMaker"));
    lblWeb = new QLabel(WebAddress(), this);
    lblWeb->setObjectName(QStringLiteral("lblWeb"));
    QFont underline = lblWeb->font();
    underline.setUnderline(true);
    lblWeb->setFont(underline);
    lblWeb->setCursor(Qt::PointingHandCursor);
    QPalette pal = lblWeb->palette();
    // The palette is a copy, so the label changes only once it is set back.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Link));
    lblWeb->setPalette(pal);
    for (QLabel *l : {lblProduct, lblSubtitle, lblVersion, lblNotice, lblMaker, lblWeb})
        layout->addWidget(l);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    // linkActivated passes the link's address, which the slot leaves out; Qt allows a slot with
    // fewer arguments.
    connect(lblWeb, &QLabel::linkActivated, this, &Tfrm1btnAbout::lblWebClick);
    // Replaces the plain address with an anchor, without which the label has no link to activate.
    // The single argument fills both places of %1.
    lblWeb->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(WebAddress()));
    lblWeb->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With external links on, QLabel would open the address itself and not emit linkActivated, so
    // lblWebClick would not run.
    lblWeb->setOpenExternalLinks(false);
}

// A year before 2007, as from a wrong clock, gives 2006, so the range never runs backwards: 1970
// yields "2006–2006", 2030 yields "2006–2030".
QString Tfrm1btnAbout::NoticeText(int AYear)
{
    return QStringLiteral("Copyright © 2006–%1 Sotex. Všechna práva vyhrazena.").arg(AYear < 2007 ? 2006 : AYear);
}

QString Tfrm1btnAbout::WebAddress()
{
    return QStringLiteral("https://www.sotex.cz");
}

void Tfrm1btnAbout::lblWebClick()
{
    CxEdit::OpenHyperlink(WebAddress());
}
