/*
 * Writes the input image only once the temporary folder exists.
 */
#include "app/support/InputFolder.h"

#include "app/support/WindowFixtures.h"

InputFolder::InputFolder()
{
    m_valid = m_dir.isValid()
        && WindowFixtures::write(WindowFixtures::twoRegionImage(48, 32), input());
}
