// Forms: their life-cycle events, closing, and their placement.

#include "GuiForms.h"
#include "GuiGraphics.h"
#include "RtlApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs forms through creation, closing and placement, and checks which events fire and in what
// order through one string log shared by the file. The event handlers append their own name to it,
// and the replaced application exception handler appends "error" plus the message, so a throwing
// event leaves two entries in sequence. Tests that read the log hold a guard that empties it first
// and puts the former exception handler back at the end.
QStringList &Log()
{
    static QStringList log;
    return log;
}

void RecordError(const std::exception &AError)
{
    Log().append(QStringLiteral("error ") + QString::fromUtf8(AError.what()));
}

class THandlers : public QObject {
    Q_OBJECT
public:
    bool RaiseOnCloseQuery = false;
    TCloseAction Action = caHide;
    void Create(QObject *)
    {
        Log().append("create");
        throw Exception(QStringLiteral("create failed"));
    }
    void CloseQuery(QObject *, bool &)
    {
        Log().append("close query");
        if (RaiseOnCloseQuery)
            throw Exception(QStringLiteral("close query failed"));
    }
    void Close(QObject *, TCloseAction &AAction)
    {
        Log().append("close");
        AAction = Action;
    }
};

// Previous is initialised before the constructor body runs, so it holds the handler that was
// active before RecordError took its place.
struct THandlerGuard {
    TApplicationExceptionHandler Previous = ApplicationExceptionHandler();
    THandlerGuard()
    {
        Log().clear();
        SetApplicationExceptionHandler(&RecordError);
    }
    ~THandlerGuard() { SetApplicationExceptionHandler(Previous); }
};

} // namespace

TEST(GuiForms, ExceptionInOnCreateLeavesTheFormUp)
{
    // Declared before the handlers and the form, so it is destroyed last and the form never
    // outlives the objects its events point to.
    THandlerGuard guard;
    THandlers handlers;
    std::unique_ptr<TForm> form(new TForm);
    form->ModuleEvents().OnCreate = TNotifyEvent(&handlers, &THandlers::Create);
    // Fires OnCreate, so the event must be assigned before this call; the exception ends up in the
    // log instead of reaching the test.
    JxAfterConstruction(form.get());
    EXPECT_EQ(Log(), (QStringList{"create", "error create failed"}));
    form->show();
    EXPECT_TRUE(form->isVisible());
}

TEST(GuiForms, CloseQueryAndCloseActionDecide)
{
    THandlerGuard guard;
    THandlers handlers;
    auto form = std::make_unique<TForm>();
    form->ModuleEvents().OnCloseQuery = TCloseQueryEvent(&handlers, &THandlers::CloseQuery);
    form->ModuleEvents().OnClose = TCloseEvent(&handlers, &THandlers::Close);
    form->show();

    handlers.RaiseOnCloseQuery = true;
    // A query that throws counts as a refusal: close() returns false and OnClose is not reached,
    // hence no "close" entry.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Log(), (QStringList{"close query", "error close query failed"}));

    Log().clear();
    handlers.RaiseOnCloseQuery = false;
    handlers.Action = caNone;
    // reject() asks the same two events as close(), and caNone from OnClose keeps the form up
    // although the query let it pass.
    form->reject();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Log(), (QStringList{"close query", "close"}));

    handlers.Action = caHide;
    form->accept();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST(GuiForms, PlacementIsPositionAndClientSize)
{
    TForm form;
    EXPECT_EQ(form.Color(), int(clBtnFace));
    EXPECT_EQ(form.WindowState(), TForm::wsNormal);
    EXPECT_TRUE(form.PlacementSizeable());
    form.SetPlacementBounds(QRect(40, 50, 300, 200));
    EXPECT_EQ(form.PlacementBounds(), QRect(40, 50, 300, 200));
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_EQ(form.size(), QSize(300, 200));
    form.SetWindowState(TForm::wsMaximized);
    EXPECT_TRUE(form.PlacementMaximized());
    form.SetBorderStyle(TForm::bsDialog);
    EXPECT_FALSE(form.PlacementSizeable());
}

#include "GuiFormsTest.moc"
