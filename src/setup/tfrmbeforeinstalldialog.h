#pragma once

#include "setup/wizardpages.h"

#include <QPixmap>

// The splash page that opens the wizard: the product's name in a bordered box beside the side
// picture. Being the first page it never offers "< Previous".
class TfrmBeforeInstallDialog : public WizardPage {
    Q_OBJECT
public:
    // The page's own picture when it has one, else the installation's shared side picture.
    explicit TfrmBeforeInstallDialog(QWidget *parent, const QPixmap &ownPicture = {});
};
