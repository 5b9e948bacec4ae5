// The pointer held by the real window on a real X server (the Xvfb that the test's ctest entry
// starts), watched from the server's side: RECORD shows every pointer warp any client asks
// for, XTEST moves the mouse and clicks as a person does, and the pointer is read back where
// the server has it.

#include "tests/support/media_doubles.h"
#include "ui/flat_button.h"
#include "ui/form1.h"
#include "ui/mode_option.h"
#include "ui/pointer_parking.h"

#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply, for the many replies of one recording
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using korvix::ui::Form1;

namespace {

constexpr std::uint8_t kFromClient = 1;  // RECORD's category of the requests it saw
constexpr QPoint kCorner(0, 0);          // where the screen stops a parked pointer

xcb_connection_t* gameConnection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Waits until the server has handled every request the connection has sent.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The test's own two connections to the server: one to ask and to move the mouse, one that
// RECORD streams every WarpPointer request of every client to.
class Server {
public:
    Server()
        : m_control(xcb_connect(nullptr, nullptr)), m_recording(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_control)).data->root;
        std::free(xcb_record_query_version_reply(
            m_control, xcb_record_query_version(m_control, 1, 13), nullptr));
        m_context = xcb_generate_id(m_control);
        xcb_record_range_t warps{};
        warps.core_requests = {XCB_WARP_POINTER, XCB_WARP_POINTER};
        const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
        m_ok = xcb_request_check(m_control,
                                 xcb_record_create_context_checked(m_control, m_context, 0, 1, 1,
                                                                   &everyone, &warps)) == nullptr;
        m_stream = xcb_record_enable_context(m_recording, m_context);
        xcb_flush(m_recording);
    }
    ~Server() {
        xcb_record_disable_context(m_control, m_context);
        xcb_record_free_context(m_control, m_context);
        sync(m_control);
        xcb_disconnect(m_recording);
        xcb_disconnect(m_control);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool recording() const { return m_ok; }

    QPoint pointer() {
        auto* reply =
            xcb_query_pointer_reply(m_control, xcb_query_pointer(m_control, m_root), nullptr);
        const QPoint at(reply->root_x, reply->root_y);
        std::free(reply);
        return at;
    }

    void moveMouse(QPoint to) { fake(XCB_MOTION_NOTIFY, 0, to); }
    // A window of another program, which follows the pointer's moves over it as most do.
    void openWindow(QRect place) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_control)).data;
        const xcb_window_t window = xcb_generate_id(m_control);
        const std::uint32_t events = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                     XCB_EVENT_MASK_LEAVE_WINDOW;
        xcb_create_window(
            m_control, XCB_COPY_FROM_PARENT, window, m_root, static_cast<std::int16_t>(place.x()),
            static_cast<std::int16_t>(place.y()), static_cast<std::uint16_t>(place.width()),
            static_cast<std::uint16_t>(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(m_control, window);
        sync(m_control);
    }
    // As a program moves the pointer (xdotool's mousemove), which no device reports.
    void warp(QPoint to) {
        xcb_warp_pointer(m_control, XCB_NONE, m_root, 0, 0, 0, 0, static_cast<std::int16_t>(to.x()),
                         static_cast<std::int16_t>(to.y()));
        sync(m_control);
    }
    // As xdotool clicks where it has warped the pointer to.
    void warpAndClick(QPoint at) {
        warp(at);
        fake(XCB_BUTTON_PRESS, 1, at);
        fake(XCB_BUTTON_RELEASE, 1, at);
    }
    void click(QPoint at) {
        fake(XCB_MOTION_NOTIFY, 0, at);
        fake(XCB_BUTTON_PRESS, 1, at);
        fake(XCB_BUTTON_RELEASE, 1, at);
    }

    // Where every warp recorded since the last call sent the pointer, oldest first, once the
    // server has handled all the game has asked for so far.
    std::vector<QPoint> newWarps() {
        sync(gameConnection());
        std::vector<QPoint> warps;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        while (xcb_poll_for_reply(m_recording, m_stream.sequence, &reply, &error) == 1 && reply) {
            auto* recorded = static_cast<xcb_record_enable_context_reply_t*>(reply);
            const std::uint8_t* data = xcb_record_enable_context_data(recorded);
            const int length = xcb_record_enable_context_data_length(recorded);
            // Requests one after the other, each its length in words at bytes 2 and 3.
            for (int at = 0; recorded->category == kFromClient && at + 24 <= length;) {
                std::uint16_t words = 0;
                std::int16_t x = 0;
                std::int16_t y = 0;
                std::memcpy(&words, data + at + 2, 2);
                std::memcpy(&x, data + at + 20, 2);
                std::memcpy(&y, data + at + 22, 2);
                warps.emplace_back(x, y);
                at += 4 * words;
            }
            std::free(reply);
            reply = nullptr;
        }
        std::free(error);
        return warps;
    }

private:
    void fake(std::uint8_t type, std::uint8_t detail, QPoint at) {
        xcb_test_fake_input(m_control, type, detail, XCB_CURRENT_TIME, m_root,
                            static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()),
                            XCB_NONE);
        sync(m_control);
    }

    xcb_connection_t* m_control;
    xcb_connection_t* m_recording;
    xcb_window_t m_root = 0;
    xcb_record_context_t m_context = 0;
    xcb_record_enable_context_cookie_t m_stream{};
    bool m_ok = false;
};

}  // namespace

class PointerHoldTest : public QObject {
    Q_OBJECT

private:
    korvix::testkit::NoMedia m_media;
    std::unique_ptr<Form1> m_form;
    std::unique_ptr<Server> m_server;

    const Form1::Controls& ui() const { return m_form->controls(); }
    const korvix::Game& game() const { return m_form->game(); }
    QPoint centreOf(const QWidget* control) const {
        return control->mapToGlobal(control->rect().center());
    }
    QPoint parked() const { return korvix::ui::parkingPosition(m_form->pos()); }
    QPoint returned() const { return korvix::ui::returnPosition(m_form->pos()); }

    // A click on an option of the mode panel, near its indicator, as a person makes it.
    void chooseMode(const korvix::ui::ModeOption* option) {
        m_server->click(option->mapToGlobal(QPoint(8, option->height() / 2)));
        QTRY_VERIFY(!ui().Picture1->isVisible());
    }
    // Clicks a cell and waits until the game has played it.
    void playCell(int cell) {
        m_server->click(centreOf(ui().Command1[cell]));
        QTRY_VERIFY(game().board()[cell].colour == korvix::kBlue);
    }

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        }
    }

    void init() {
        m_server = std::make_unique<Server>();
        QVERIFY2(m_server->recording(), "the X server records no requests (RECORD)");
        m_form = std::make_unique<Form1>(m_media);
        m_form->showCentred();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_server->moveMouse(QPoint(1000, 900));  // off the window
        // Centred, and known there: the positions follow the window's place.
        const QSize screen = m_form->screen()->size();
        const QSize frame = m_form->frameGeometry().size();
        QTRY_COMPARE(m_form->pos(), QPoint((screen.width() - frame.width()) / 2,
                                           (screen.height() - frame.height()) / 2));
    }

    void cleanup() {
        m_form.reset();
        m_server.reset();
    }

    // With the mouse still, the held second is one warp to the parking position, and the
    // answer is followed by one warp to the return position, which comes before any other
    // event is handled. Clicks still reach the window after the hold.
    void aStillMouseIsParkedOnceAndReturnedOnce() {
        chooseMode(ui().Option2);
        m_server->moveMouse(centreOf(ui().Command1[12]));
        m_server->newWarps();
        std::vector<QPoint> held;
        // Runs right after the window has handled the answer, before anything else.
        QEventLoop waiting;
        connect(ui().Timer1, &QTimer::timeout, &waiting, [&] {
            held = m_server->newWarps();
            waiting.quit();
        });
        playCell(12);
        // The wait as the program waits, in an event loop that sleeps until something is due.
        QTimer::singleShot(5000, &waiting, &QEventLoop::quit);
        waiting.exec();
        QVERIFY2(!game().answerPending(), "no answer");
        QCOMPARE(held.size(), std::size_t{1});  // the pointer moves of the held second
        QCOMPARE(held.front(), parked());
        QTRY_VERIFY(!game().pointerHeld());
        QCOMPARE(m_server->newWarps(), std::vector<QPoint>{returned()});
        QCOMPARE(m_server->pointer(), returned());

        playCell(8);
        QTRY_VERIFY_WITH_TIMEOUT(!game().pointerHeld(), 5000);
    }

    // Moves during the wait are undone before the answer: a device's (XTEST's) and a program's
    // warp, onto the board, the bare screen or another program's window, whichever window the
    // pointer was parked over; also while the game's window is hidden (as the about window hides
    // it). A warp from the bare screen's corner to elsewhere on it crosses no window, and is seen
    // by the pointer's motion over it alone. The answer then lets the pointer go.
    void aMovedPointerIsPutBack_data() {
        QTest::addColumn<bool>("byDevice");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<bool>("cornerCovered");  // by another program's window
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("andClick");  // a warp followed by a click there, as xdotool's
        QTest::newRow("mouse onto the board") << true << "board" << false << false << false;
        QTest::newRow("mouse within a window at the corner")
            << true << "corner" << true << false << false;
        QTest::newRow("mouse, the game hidden") << true << "board" << false << true << false;
        QTest::newRow("warp onto the board from a window at the corner")
            << false << "board" << true << false << false;
        QTest::newRow("warp onto the bare screen") << false << "bare" << false << false << false;
        QTest::newRow("warp and click on the bare screen")
            << false << "bare" << false << false << true;
    }
    void aMovedPointerIsPutBack() {
        QFETCH(bool, byDevice);
        QFETCH(QString, onto);
        QFETCH(bool, cornerCovered);
        QFETCH(bool, hidden);
        QFETCH(bool, andClick);
        const QPoint to = onto == "board"    ? centreOf(ui().Command1[9])
                          : onto == "corner" ? QPoint(200, 200)
                                             : QPoint(1000, 900);
        chooseMode(ui().Option2);
        if (cornerCovered) {
            m_server->openWindow(QRect(0, 0, 300, 300));
        }
        playCell(13);
        QTRY_COMPARE(m_server->pointer(), kCorner);
        m_form->setVisible(!hidden);
        if (byDevice) {
            m_server->moveMouse(to);
        } else if (andClick) {
            m_server->warpAndClick(to);
        } else {
            m_server->warp(to);
        }
        QTRY_VERIFY(m_server->pointer() == kCorner || !game().answerPending());
        QVERIFY2(game().answerPending(), "the pointer came back only with the answer");
        QTRY_VERIFY_WITH_TIMEOUT(!game().pointerHeld(), 5000);
        QCOMPARE(m_server->pointer(), returned());
    }

    // Between two people the pointer is parked and returned at once.
    void twoPlayersParkAndReturnAtOnce() {
        chooseMode(ui().Option1);
        m_server->newWarps();
        playCell(15);
        QTRY_VERIFY(!game().pointerHeld());
        QCOMPARE(m_server->newWarps(), (std::vector<QPoint>{parked(), returned()}));
        QCOMPARE(m_server->pointer(), returned());
    }

    // "*" during the wait ends the hold at once: a move after it stays.
    void endLetsThePointerGo() {
        chooseMode(ui().Option2);
        playCell(12);
        QTRY_COMPARE(m_server->pointer(), kCorner);
        ui().Command2->click();
        m_server->newWarps();
        m_server->moveMouse(QPoint(500, 400));
        QTest::qWait(50);
        QCOMPARE(m_server->newWarps(), std::vector<QPoint>{});
        QCOMPARE(m_server->pointer(), QPoint(500, 400));
    }
};

QTEST_MAIN(PointerHoldTest)
#include "pointer_hold_test.moc"
