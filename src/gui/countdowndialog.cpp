/*
 * Shows a question that counts down once a second and presses Yes when the count reaches zero.
 * Every tick, button press and close toggles or clears the attention state of the dialog and its
 * owner's window. setAttention picks how that state is set: the test hook if one is installed,
 * else the X11 window manager state when built with xcb and running on X11, else a timed
 * QApplication::alert. The subclass creates the buttons, then start() connects them and starts the
 * timer.
 */
#include "gui/countdowndialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#ifdef TESSARY_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// Where the platform gives no state to invert (alert blinks by itself), how long one alert lasts.
constexpr int FlashMs = 500;

std::function<void(QWidget *, bool)> &attentionHook()
{
    // One hook shared by all dialogs, empty until a test installs one.
    static std::function<void(QWidget *, bool)> hook;
    return hook;
}

#if defined(TESSARY_HAVE_XCB) && QT_CONFIG(xcb)
// Asks the window manager to add or remove _NET_WM_STATE_DEMANDS_ATTENTION: it marks the caption
// and the taskbar entry, for the focused window too.
bool setX11Attention(QWidget *window, bool on)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Not on X11, or no native window yet: false lets setAttention fall back to
    // QApplication::alert.
    if (!x11 || !x11->connection() || !window->windowHandle())
        return false;
    xcb_connection_t *connection = x11->connection();
    // Each atom lookup is a blocking round trip to the server. The reply is freed with free(), and
    // a failed lookup yields XCB_ATOM_NONE.
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = on ? 1 : 0; // add or remove
    event.data.data32[1] = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
    event.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The state change goes to the root window with the substructure masks so the window manager
    // receives it. Flushing sends it at once.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    return true;
}
#endif

void setAttention(QWidget *window, bool on)
{
    if (attentionHook()) {
        attentionHook()(window, on);
        return;
    }
#if defined(TESSARY_HAVE_XCB) && QT_CONFIG(xcb)
    if (setX11Attention(window, on))
        return;
#endif
    // An alert cannot be switched off, so a request to clear does nothing here; the alert ends by
    // itself after FlashMs.
    if (on)
        QApplication::alert(window, FlashMs);
}

} // namespace

void CountdownDialog::setAttentionHook(std::function<void(QWidget *window, bool on)> hook)
{
    attentionHook() = std::move(hook);
}

CountdownDialog::CountdownDialog(QWidget *parent, const QSize &clientSize, Border border, Artwork::Disc disc,
                                 const QRect &textArea, int seconds, TextOf text)
    : MessageDialog(parent, clientSize, border, disc, textArea), m_seconds(seconds), m_text(text),
      m_counter(seconds - 1)
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &CountdownDialog::Timer1Timer);
}

void CountdownDialog::start(bool lettingEventsRun)
{
    m_letEventsRun = lettingEventsRun;
    // Connected here, not in the constructor, because the subclass creates btnYes and btnNo after
    // this base constructor runs.
    connect(btnYes, &QPushButton::clicked, this, &CountdownDialog::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &CountdownDialog::btnNoClick);
    setMessage(m_text(m_seconds));
    Timer1->start();
}

void CountdownDialog::flash()
{
    ++m_flashes;
    setFlash(!m_flashOn);
}

void CountdownDialog::setFlash(bool on)
{
    m_flashOn = on;
    setAttention(this, on);
    // The owner is the parent's top-level window; a dialog without a parent flashes only itself.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        setAttention(owner, on);
}

void CountdownDialog::Timer1Timer()
{
    flash();
    if (m_counter <= 0) {
        // The timer stops before the click, so no further tick can follow. The click then runs
        // btnYesClick, which toggles once more.
        m_counter = m_seconds;
        Timer1->stop();
        btnYes->click();
        return;
    }
    setMessage(m_text(m_counter));
    --m_counter;
    // Optional: processing events lets the dialog repaint between ticks.
    if (m_letEventsRun)
        QCoreApplication::processEvents();
}

void CountdownDialog::btnYesClick()
{
    flash();
    Timer1->stop();
}

void CountdownDialog::btnNoClick()
{
    flash();
    Timer1->stop();
}

void CountdownDialog::done(int result)
{
    // Closed by any means (the close box too): no tick may press Yes afterwards, and no window is
    // left asking for attention.
    Timer1->stop();
    // Only a set state is cleared, so closing does not add a flash to flashCount.
    if (m_flashOn)
        setFlash(false);
    MessageDialog::done(result);
}
