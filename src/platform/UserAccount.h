// Who is using the program: the name that stands for the machine's
// registered owner, the default of the user's own name on cards.
#pragma once

#include <QString>

namespace qy {

// The current account's full name, else its login name; empty when neither
// can be found.
QString registeredOwnerName();

// The name to show for an account from its password entry: the full name
// (the first comma-separated field of the GECOS text, with "&" standing for
// the login name capitalised), or the login name when there is none.
QString ownerNameFromAccount(const QString& gecos, const QString& login);

}  // namespace qy
