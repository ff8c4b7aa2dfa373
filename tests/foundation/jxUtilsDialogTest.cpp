/*
 * Replaces the message dialog by a recording handler and checks what the question and message
 * routines pass to it and make of its answer. The fixture installs the handler before each test
 * and restores the earlier one afterwards, while the answer to give and the calls seen are kept in
 * globals. A question asked by a worker is answered on the main thread, which must meanwhile
 * either wait for that worker or run the event loop; both ways are tested. The last tests put the
 * default handler back and check that it gives no consent.
 */
#include "jxClassesThreads.h"
#include "jxUtilsDialog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// What the recording handler saw of one call.
struct TDlgCall {
    QString Msg;
    TMsgDlgType DlgType = mtCustom;
    TMsgDlgButtons Buttons;
    int DefaultButton = -1;
    int HelpCtx = -1;
    bool HasDetails = false;
    std::thread::id Thread;
};

// Handlers are plain routines, so the recording hook keeps its state here; it
// is only touched on the main thread (and read after the workers are joined).
std::vector<TDlgCall> GCalls;
int GAnswer = mrNone;
bool GThrow = false;

int RecordingHandler(const QString &AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, int ADefaultButton,
                     int AHelpCtx, const TJxShowDetailsProc &AShowDetailsProc)
{
    // Recorded before the throw below, so a test that makes the handler fail can still count the
    // call. The details routine is only noted as present and is not run.
    GCalls.push_back({AMsg, ADlgType, AButtons, ADefaultButton, AHelpCtx, bool(AShowDetailsProc),
                      std::this_thread::get_id()});
    if (GThrow)
        throw Exception(QStringLiteral("odmítnuto"));
    return GAnswer;
}

class JxUtilsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new fixture object, but the globals outlive it and would carry over the
        // previous test's calls and answer.
        GCalls.clear();
        GAnswer = mrNone;
        GThrow = false;
        // Must be read before the next line replaces it; the default handler tests use it too.
        FSaved = JxMessageDlgHandler;
        JxMessageDlgHandler = &RecordingHandler;
    }
    void TearDown() override { JxMessageDlgHandler = FSaved; }

    // The reference points into GCalls and dies when that is cleared or grows, so callers finish
    // with it before the next question.
    const TDlgCall &OnlyCall() const
    {
        EXPECT_EQ(GCalls.size(), 1u);
        return GCalls.front();
    }

    TJxMessageDlgHandler FSaved = nullptr;
};

// A worker that asks one question and keeps the answer (or the error).
class TConfirmThread : public TJxBaseThread {
public:
    // The wait belongs in this class: ExecuteThread writes Answer and Error, which are destroyed
    // before the base destructor runs.
    ~TConfirmThread() override
    {
        Terminate();
        WaitFor();
    }
    // Empty means that no answer came back, which is different from the answer false.
    std::optional<bool> Answer;
    QString Error;
    bool QuitWhenDone = false;

protected:
    void ExecuteThread() override
    {
        try {
            Answer = JxConfirm(QStringLiteral("Pokračovat?"));
        } catch (const Exception &e) {
            // Keeps the text for the test to compare, and the exception does not leave the thread
            // routine.
            Error = e.Message();
        }
        // Runs after an answer and after an error alike. The call is queued to the application
        // object, so quit is executed by the event loop and not on this thread.
        if (QuitWhenDone)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

TEST_F(JxUtilsDialog, ConfirmFromWorkerWhileMainWaits)
{
    GAnswer = mrYes;
    auto worker = TJxBaseThread::Create<TConfirmThread>(false);
    // No event loop runs here, so the wait itself has to carry out the worker's question on this
    // thread; the thread id below proves that it did.
    ASSERT_TRUE(worker->WaitFor(120000));
    ASSERT_EQ(GCalls.size(), 1u);
    EXPECT_EQ(GCalls[0].Thread, std::this_thread::get_id());
    EXPECT_EQ(GCalls[0].Msg, QStringLiteral("Pokračovat?"));
    EXPECT_EQ(worker->Answer, std::optional<bool>(true));
    EXPECT_TRUE(worker->Error.isEmpty());
}

TEST_F(JxUtilsDialog, ConfirmFromWorkerWhileMainRunsEventLoop)
{
    GAnswer = mrYes;
    auto worker = std::make_unique<TConfirmThread>();
    // Set before Start, so the worker cannot read it too early.
    worker->QuitWhenDone = true;
    worker->Start();
    // A safety net: if the hand-over never reaches the event loop, end the
    // loop anyway so the test fails instead of hanging.
    QTimer::singleShot(120000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    ASSERT_EQ(GCalls.size(), 1u); // answered by the event loop, not by the wait below
    ASSERT_TRUE(worker->WaitFor(120000));
    EXPECT_EQ(GCalls[0].Thread, std::this_thread::get_id());
    EXPECT_EQ(worker->Answer, std::optional<bool>(true));
}

TEST_F(JxUtilsDialog, ExceptionInHandlerReachesWorker)
{
    GThrow = true;
    auto worker = TJxBaseThread::Create<TConfirmThread>(false);
    ASSERT_TRUE(worker->WaitFor(120000));
    // The handler's exception crosses from the main thread to the worker, where it replaces the
    // answer.
    EXPECT_FALSE(worker->Answer.has_value());
    EXPECT_EQ(worker->Error, QStringLiteral("odmítnuto"));
    EXPECT_EQ(GCalls.size(), 1u);
}

TEST_F(JxUtilsDialog, ExceptionInHandlerOnMainThreadPropagates)
{
    GThrow = true;
    // Without a thread change, the handler's exception comes straight out of the call.
    EXPECT_THROW(JxConfirm(QStringLiteral("x")), Exception);
}

TEST_F(JxUtilsDialog, MessageDlgPassesArgumentsAndResult)
{
    GAnswer = mrRetry;
    bool detailsShown = false;
    // The values differ from the defaults and from each other, so a swapped or dropped argument
    // would show.
    const int r = JxMessageDlg(QStringLiteral("Zkusit znovu?"), mtWarning, {mbRetry, mbCancel}, 2, 77,
                               [&] { detailsShown = true; });
    EXPECT_EQ(r, mrRetry);
    const TDlgCall &c = OnlyCall();
    EXPECT_EQ(c.Msg, QStringLiteral("Zkusit znovu?"));
    EXPECT_EQ(c.DlgType, mtWarning);
    EXPECT_EQ(c.Buttons, (TMsgDlgButtons{mbRetry, mbCancel}));
    EXPECT_EQ(c.DefaultButton, 2);
    EXPECT_EQ(c.HelpCtx, 77);
    EXPECT_TRUE(c.HasDetails);
    // Passing the details routine along must not run it.
    EXPECT_FALSE(detailsShown);
}

// What each wrapper passes to the dialog routine.
TEST_F(JxUtilsDialog, WrappersPassKindButtonsAndDefault)
{
    struct TCase {
        const char *Name;
        std::function<void()> Call;
        TMsgDlgType DlgType;
        TMsgDlgButtons Buttons;
        int DefaultButton;
    };
    const QString m = QStringLiteral("text");
    // JxConfirm and JxConfirmDefYes differ only in the default button, 0 against 1.
    const std::vector<TCase> cases = {
        {"JxShowInfo", [&] { JxShowInfo(m, 5); }, mtInformation, {mbOK}, 0},
        {"JxShowWarning", [&] { JxShowWarning(m, 5); }, mtWarning, {mbOK}, 0},
        {"JxShowError", [&] { JxShowError(m, 5); }, mtError, {mbOK}, 0},
        {"JxConfirm", [&] { JxConfirm(m, 5); }, mtConfirmation, {mbYes, mbNo}, 0},
        {"JxConfirmDefYes", [&] { JxConfirmDefYes(m, 5); }, mtConfirmation, {mbYes, mbNo}, 1},
        {"JxAskYesNoCancel", [&] { JxAskYesNoCancel(m, 5); }, mtConfirmation, {mbYes, mbNo, mbCancel}, 0},
    };
    for (const TCase &tc : cases) {
        SCOPED_TRACE(tc.Name);
        // Leaves exactly one record for OnlyCall in each round.
        GCalls.clear();
        tc.Call();
        const TDlgCall &c = OnlyCall();
        EXPECT_EQ(c.Msg, m);
        EXPECT_EQ(c.DlgType, tc.DlgType);
        EXPECT_EQ(c.Buttons, tc.Buttons);
        EXPECT_EQ(c.DefaultButton, tc.DefaultButton);
        EXPECT_EQ(c.HelpCtx, 5);
        EXPECT_FALSE(c.HasDetails);
    }
}

TEST_F(JxUtilsDialog, FmtWrappersFormatTheText)
{
    JxShowErrorFmt(u"Soubor %s", {"a.bdk"});
    {
        const TDlgCall &c = OnlyCall();
        EXPECT_EQ(c.Msg, QStringLiteral("Soubor a.bdk"));
        EXPECT_EQ(c.DlgType, mtError);
        EXPECT_EQ(c.Buttons, TMsgDlgButtons{mbOK});
    }
    // Comes after the block above, because clearing ends the life of the record its reference
    // named.
    GCalls.clear();
    GAnswer = mrYes;
    EXPECT_TRUE(JxConfirmFmt(u"Smazat %d položek z %s?", {3, "seznamu"}));
    {
        const TDlgCall &c = OnlyCall();
        EXPECT_EQ(c.Msg, QStringLiteral("Smazat 3 položek z seznamu?"));
        EXPECT_EQ(c.DlgType, mtConfirmation);
        EXPECT_EQ(c.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    }
}

TEST_F(JxUtilsDialog, ConfirmIsTrueOnlyForYes)
{
    for (int answer : {mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo}) {
        SCOPED_TRACE(answer);
        GAnswer = answer;
        // Of the eight answers only mrYes counts as consent; mrOk does not.
        EXPECT_EQ(JxConfirm(QStringLiteral("?")), answer == mrYes);
        EXPECT_EQ(JxConfirmDefYes(QStringLiteral("?")), answer == mrYes);
    }
}

TEST_F(JxUtilsDialog, AskYesNoCancelReturnsResultUnchanged)
{
    for (int answer : {mrYes, mrNo, mrCancel, mrNone}) {
        GAnswer = answer;
        EXPECT_EQ(JxAskYesNoCancel(QStringLiteral("?")), answer);
    }
}

TEST_F(JxUtilsDialog, DefaultHandlerAnswersNone)
{
    // Also shows that no earlier test left its own handler installed.
    EXPECT_EQ(FSaved, &JxStdErrMessageDlg);
    JxMessageDlgHandler = FSaved;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(JxConfirm(QStringLiteral("Zapsat změny?")));
    EXPECT_EQ(JxAskYesNoCancel(QStringLiteral("Zapsat změny?")), mrNone);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Zapsat změny?"), std::string::npos) << err;
    EXPECT_NE(err.find("Confirmation"), std::string::npos) << err;

    // With no handler at all, a question must still return, and return false.
    JxMessageDlgHandler = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(JxConfirm(QStringLiteral("x")));
    testing::internal::GetCapturedStderr();
}

TEST_F(JxUtilsDialog, DefaultHandlerFromWorkerAnswersNone)
{
    JxMessageDlgHandler = FSaved;
    testing::internal::CaptureStderr();
    auto worker = TJxBaseThread::Create<TConfirmThread>(false);
    worker->WaitFor();
    testing::internal::GetCapturedStderr();
    // False and not empty: the worker did receive an answer.
    EXPECT_EQ(worker->Answer, std::optional<bool>(false));
}

} // namespace
