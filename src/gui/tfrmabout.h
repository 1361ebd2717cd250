#pragma once

#include "gui/kestrunedialog.h"

#include <functional>

class LinkLabel;
class QLabel;
class ShapeButton;

// The about box: product, version, the maker's address, numbers and three links.
class TfrmAbout : public KestruneDialog {
    Q_OBJECT
public:
    static constexpr char Caption[] = "Kestrune SYSTEMS - About Tessary Archive Agent";

    // Hands a link's target to the shell ("open" verb); its outcome is ignored.
    using Opener = std::function<void(const QString &target)>;

    explicit TfrmAbout(QWidget *parent = nullptr);

    // Shows a fresh about box owned by parent, modally, and frees it.
    static void execute(QWidget *parent);

    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Names the Settings File in use at the foot of the box.
    void setSettingsFile(const QString &path);

    ShapeButton *btnOK;
    LinkLabel *lblWebSite;
    LinkLabel *lblSales;
    LinkLabel *lblSupport;
    QLabel *lblSettingsFile = nullptr;

private Q_SLOTS:
    void lblWebSiteClick();
    void lblSalesClick();
    void lblSupportClick();

private:
    Opener m_opener;
};
