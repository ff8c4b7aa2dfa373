/*
 * Backs the shared filer helpers with the lines of StyleClassRepositoryItems().
 */
#include "StateTestUtil.h"

QStringList statetest::ProgramClassRepositoryItems()
{
    return StyleClassRepositoryItems();
}
