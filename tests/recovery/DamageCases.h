#pragma once

#include "FirebirdTools.h"

// Makes the sample database of the version with pages of `pageSize`, then damages copies of
// it in every way of PageDamage.h and checks that the page reader gets back every committed
// row exactly as isql selected it, never a row that did not commit, and leaves the file as
// it was.
namespace recovery_test {

void checkEveryDamage(const FirebirdTools& tools, int pageSize);

} // namespace recovery_test
