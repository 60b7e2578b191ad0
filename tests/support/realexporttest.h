/*
 * A gtest fixture over the real export fixture.
 */
#pragma once

#include "support/realexportfixture.h"

#include <gtest/gtest.h>

namespace korvo::test {

class RealExportTest : public ::testing::Test, protected RealExportFixture
{
};

} // namespace korvo::test
