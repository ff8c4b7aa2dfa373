// The process-wide screen service (focus, cursor, active form, title, message
// boxes, monitors) and the headless service that answers until a GUI installs one.

#include "RtlScreen.h"

#include <QMutex>

#include <atomic>

namespace {

// The application title, one for the process.
struct TTitle {
    QMutex Lock;
    QString Text = QStringLiteral("bdSotex");
};

// Built on the first call, so code that runs during static initialisation elsewhere can already
// read or set the title.
TTitle &Title()
{
    static TTitle title;
    return title;
}

TScreenService &HeadlessService()
{
    static TScreenService service;
    return service;
}

std::atomic<TScreenService *> GInstalled{nullptr};

} // namespace

TScreenService::~TScreenService()
{
    // A service deleted while installed must not be reached any more.
    TScreenService *self = this;
    // Only an entry that still points to this object is cleared. If another service has been
    // installed since, the exchange fails and that one stays.
    GInstalled.compare_exchange_strong(self, nullptr);
}

QObject *TScreenService::ActiveControl() const
{
    return nullptr;
}

int TScreenService::Cursor() const
{
    return FCursor;
}

void TScreenService::SetCursor(int cursor)
{
    FCursor = cursor;
}

QObject *TScreenService::ActiveForm() const
{
    return nullptr;
}

bool TScreenService::ActiveFormHasWindow() const
{
    return false;
}

TMsgBoxAnswer TScreenService::MessageBox(QObject *, const QString &, const QString &, TMsgBoxButtons, int,
                                         TMsgBoxIcon)
{
    return TMsgBoxAnswer::None;
}

QObject *TScreenService::CreateForm(const TFormFactory &factory, QObject *owner)
{
    // An empty factory gives nullptr; calling an empty std::function would throw
    // std::bad_function_call instead.
    return factory ? factory(owner) : nullptr;
}

int TScreenService::MonitorCount() const
{
    return 1;
}

int TScreenService::PrimaryMonitorIndex() const
{
    return 0;
}

QRect TScreenService::MonitorBounds(int index) const
{
    return index == 0 ? QRect(0, 0, 1920, 1080) : QRect();
}

int TScreenService::PixelsPerInch() const
{
    return 96;
}

QString TScreenService::ApplicationTitle()
{
    TTitle &t = Title();
    // The returned copy is made before the locker is destroyed, so a concurrent
    // SetApplicationTitle cannot change Text in the middle of it.
    QMutexLocker locker(&t.Lock);
    return t.Text;
}

void TScreenService::SetApplicationTitle(const QString &title)
{
    TTitle &t = Title();
    QMutexLocker locker(&t.Lock);
    t.Text = title;
}

TScreenService *ScreenService()
{
    TScreenService *s = GInstalled.load();
    return s ? s : &HeadlessService();
}

TScreenService *SetScreenService(TScreenService *service)
{
    // The headless service is stored as nullptr, so a caller can hand back whatever it got: the
    // first install returns the headless service, and passing that pointer in later empties
    // GInstalled again.
    if (service == &HeadlessService())
        service = nullptr;
    TScreenService *previous = GInstalled.exchange(service);
    return previous ? previous : &HeadlessService();
}
