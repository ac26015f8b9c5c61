// The demo game: a day scene with a character and a glow, then the night
// spreads in behind her through a masked wipe, its air shimmers, and a page
// of story text appears in a message window, waiting for a click. The
// mouse carries the warm glow across the night, the wheel brightens or dims
// it, and the cursor is a small star. Its pictures are drawn at build time
// (tools/demo_art) into the demo folder's cg/. A calm tune loops behind it
// all and a chime rings as the night arrives; both are made at build time
// (tools/demo_sounds) into sound/. A second later a star lights up in the
// corner of the sky with a soft ping and twinkles: its frames are one image
// container (cg/twinkle.qic, packed by qpack at build time), its ping a
// Microsoft ADPCM WAVE (sound/twinkle.wav). Before the story text the game
// asks the player's name, and she calls them by it.

var int phase
var int glowFollows
var int glowFade
var int twinkleImages
var int twinkleImage
var string playerName

*SYSTEM_START
startCount += 1

// The day: an opaque background, the night above it revealed through the grey
// ramp of a hidden mask layer (transition 0 shows none of it, 256 all), the
// character with her soft alpha edge, and a warm glow in the screen blend
// mode (5) at partial opacity.
layer name="wipe", file="cg/wipe.png", show=0, order=1
layer name="day", file="cg/day.png", order=2
layer name="night", file="cg/night.png", order=3, transitionMask="wipe", transition=0, softness=24
layer name="girl", file="cg/girl.png", x=220, y=120, order=5
layer name="glow", file="cg/glow.png", x=360, y=150, order=6, mode=5, fade=200
glowFade = 200

// The mouse cursor is a star made from a hidden layer, its hot spot at the
// centre.
layer name="star", file="cg/star.png", show=0, order=30
input cursorLayer="star", hotSpotX=12, hotSpotY=12

// Her soft shadow, made from her own picture: the canvas widened so that the
// blur has room, then the shadow filter (black, its alpha blurred), laid
// behind her a little lower and to the right.
imageOperation input="girl", output="shadow", extendCanvas=1, left=16, top=16, right=16, bottom=16
imageOperation input="shadow", shadow=1, value=10
layer name="shadow", x=216, y=112, order=4, fade=160

// The music fades in over two seconds and loops for ever (no play count).
sound channel="music", file="sound/bgm.ogg", volume=192, fadeTime=2000, play=1

wait frames=60
loop 64
  layer name="night", transition+=4
  wait frames=1
end
// The night has come: a chime, played once.
sound channel="chime", file="sound/chime.ogg", playCount=1, volume=208, play=1
task name="twinkle", label="twinkle", order=11

// The night air shimmers: every frame a task of its own draws the night
// again from a kept copy through a horizontal wave whose phase moves on,
// while the story goes on here.
imageOperation input="night", output="still", copyPixels=1
layer name="still", show=0
task name="sway", label="sway", order=10

// The message window: a translucent panel and, above it, the transparent
// layer the story text is drawn into, character by character. The text is
// white fading to a pale gold towards the bottom of each line.
layer name="panel", file="", width=600, height=112, x=20, y=356, order=7
imageOperation input="panel", fillWithAlpha=1, value=0xB0182038
layer name="story", file="", width=576, height=100, x=32, y=364, order=8
imageOperation input="story", fillWithAlpha=1, value=0
textStyle charSize=24, charHeight=28, textColour=0xFFFFFF, secondColour=0xFFD890, drawOver=1
messageSettings layer="story", messageMode=1, charDelay=40, autoClickWait=1, autoPageClear=1

// Before she speaks, the game asks the player's name in the engine's own
// text-input dialog (at most 8 characters; a headless run takes the
// suggested name at once, unless its timeline answers with `answer text`).
messageBox caption="Quillo デモ", text="あなたの名前を教えてください。", textInput=1, maximumLength=8, defaultInput="旅人", resultText=playerName

> 夜が来た。彼女は空を見上げて、小さく笑った。星がひとつ、またひとつと灯っていく。
> 「きれいだね。……ねえ、{playerName}、聞こえる？」

> 今夜はきっと、長い夜になる。

*sway
loop
  imageOperation input="still", output="night", waveHorizontal=1, value=3, value2=phase
  phase += 7
  // Once the mouse moves over the night, the glow follows it; each notch of
  // the wheel makes it brighter (forward) or dimmer (back).
  if $keyCounter[7] == 1
    glowFollows = 1
  end
  if glowFollows == 1
    layer name="glow", x=$mouseX - 80, y=$mouseY - 80
  end
  if $keyCounter[5] == 1 && glowFade < 256
    glowFade += 28
  end
  if $keyCounter[6] == 1 && glowFade > 60
    glowFade -= 28
  end
  layer name="glow", fade=glowFade
  wait frames=1
end

// A star in the top left corner of the sky, away from the character and the
// message window: a second after the night has come it lights up with a ping,
// then twinkles, a new picture of its container every five frames. Each
// imageContainer attaches the file again (it is small) and shows one picture.
*twinkle
wait frames=60
layer name="twinkle", file="", x=72, y=40, order=9
imageContainer layer="twinkle", file="cg/twinkle.qic", image=0
imageContainerInformation layer="twinkle", result=twinkleImages, imageCount=1
sound channel="ping", file="sound/twinkle.wav", playCount=1, volume=224, play=1
loop
  wait frames=5
  twinkleImage = (twinkleImage + 1) % twinkleImages
  imageContainer layer="twinkle", file="cg/twinkle.qic", image=twinkleImage
end
