#pragma once

namespace korvo {

// A thumb's travel on the shared track: its left edge stays within [L, L + W - w].
struct SliderTrack
{
    double left = 0;       // L
    double width = 0;      // W
    double thumbWidth = 0; // w

    double minimum() const;
    double maximum() const;
    // Where the thumb lies along its travel, 0..1 (not clamped).
    double fraction(double thumbLeft) const;
    // A dragged thumb's new left: the old left plus the pointer's move, kept on the track.
    double dragTo(double thumbLeft, double pointerMove) const;
    // One keyboard step; the bound is checked before moving, so the thumb may come to rest
    // less than a step beyond an end, and the next step towards that end puts it back.
    double step(double thumbLeft, bool towardsRight) const;
};

// -10..10 for speed and pitch, 0..100 for volume, from a thumb's place on the track.
int speedOrPitchValue(const SliderTrack& track, double thumbLeft);
int volumeValue(const SliderTrack& track, double thumbLeft);

} // namespace korvo
