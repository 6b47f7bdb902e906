#include <gtest/gtest.h>

#include "program/korvante.h"

TEST(Korvante, WorkedExampleIsExact) {
    const float X[] = {0.0f, 1.0f, 2.0f};
    const float Y[] = {1.0f, 3.0f, 9.0f};
    EXPECT_EQ(KORVANTE(X, Y, 3, 1.5f), 5.5f);
}
