/*
 * Sets up the agent's white dialog: a white window palette, a fixed or initially sized client
 * area, and a gradient band named "Image1". Escape is routed to the cancel ShapeButton, the close
 * box ends the dialog with ModalResult::Cancel, and the dialog is centred on the screen once,
 * before its first show.
 */
#include "gui/kestrunedialog.h"

#include "base/modalresult.h"
#include "gui/gradientband.h"
#include "gui/shapebutton.h"

#include <QKeyEvent>
#include <QScreen>

KestruneDialog::KestruneDialog(QWidget *parent, const QString &caption, const QSize &clientSize,
                               Border border)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Resizable only sets the starting size and keeps the size grip off; any other border fixes
    // both the minimum and maximum size to clientSize.
    if (border == Border::Resizable) {
        resize(clientSize);
        setSizeGripEnabled(false);
    } else {
        setFixedSize(clientSize);
    }
    setWindowFlags(flags);

    m_band = new GradientBand(this);
    m_band->setObjectName(QStringLiteral("Image1"));
}

void KestruneDialog::reject()
{
    done(ModalResult::Cancel);
}

void KestruneDialog::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape is handled here. It is accepted even when there is no cancel button, so
    // QDialog's own Escape handling never calls reject().
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (ShapeButton *cancel = ShapeButton::cancelButtonOf(this))
            cancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KestruneDialog::setVisible(bool visible)
{
    // Centred on the screen, not on the owner window; placed before the first show so the window
    // does not jump.
    if (visible && !m_placed) {
        m_placed = true;
        // The owner's screen is preferred. m_placed is set first, so a missing screen is not
        // looked up again on a later show.
        QScreen *where = parentWidget() ? parentWidget()->screen() : screen();
        if (where) {
            QRect frame = frameGeometry();
            frame.moveCenter(where->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::setVisible(visible);
}
