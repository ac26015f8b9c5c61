// The demo game: a day scene with a character and a glow, then the night
// spreads in behind her through a masked wipe. Its pictures are drawn at
// build time (tools/demo_art) into the demo folder's cg/.

*SYSTEM_START
startCount += 1

// The day: an opaque background, the night above it revealed through the grey
// ramp of a hidden mask layer (transition 0 shows none of it, 256 all), the
// character with her soft alpha edge, and a warm glow in the screen blend
// mode (5) at partial opacity.
layer name="wipe", file="cg/wipe.png", show=0, order=1
layer name="day", file="cg/day.png", order=2
layer name="night", file="cg/night.png", order=3, transitionMask="wipe", transition=0, softness=24
layer name="girl", file="cg/girl.png", x=220, y=120, order=4
layer name="glow", file="cg/glow.png", x=360, y=150, order=5, mode=5, fade=200

wait frames=60
loop 64
  layer name="night", transition+=4
  wait frames=1
end
