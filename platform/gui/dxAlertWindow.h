#pragma once
// Alert windows: small notices at the corner of the screen with a caption and
// a text, closed after the display time or by their close button; a right
// click does not close them. One manager shows them and tells when one is
// shown, closed or clicked.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QTimer;
class TdxAlertWindowManager;

class TdxAlertWindow : public QWidget {
    Q_OBJECT
public:
    TdxAlertWindow(TdxAlertWindowManager *AManager, const QString &ACaption, const QString &AText, int ATag);
    QString Caption() const { return FCaption; }
    QString Text() const { return FText; }
    int Tag() const { return FTag; }
    // Closes the alert (the manager tells it).
    void CloseAlert();

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;

private:
    TdxAlertWindowManager *FManager;
    QString FCaption, FText;
    int FTag;
    bool FClosed = false;
    QRect FCloseButton;
};

class TdxAlertWindowManager : public QObject {
    Q_OBJECT
public:
    explicit TdxAlertWindowManager(QObject *AOwner = nullptr);
    ~TdxAlertWindowManager() override;

    int DisplayTime() const { return FDisplayTime; }
    void SetDisplayTime(int AMilliseconds) { FDisplayTime = AMilliseconds; }
    int Width() const { return FWidth; }
    void SetWidth(int AWidth) { FWidth = AWidth; }
    // Shows an alert at the corner of the primary screen for the display time.
    TdxAlertWindow *Show(const QString &ACaption, const QString &AText, int ATag = 0);
    // The alerts on the screen.
    std::vector<TdxAlertWindow *> Alerts() const;

signals:
    void AlertShown(TdxAlertWindow *AWindow);
    void AlertClosed(TdxAlertWindow *AWindow);
    void AlertClicked(TdxAlertWindow *AWindow);

private:
    friend class TdxAlertWindow;
    int FDisplayTime = 30000;
    int FWidth = 360;
    std::vector<QPointer<TdxAlertWindow>> FAlerts;
};
