// Where the game starts.
*SYSTEM_START
visits += 1
greeting = "こんにちは、" + "世界"

// The first ten Fibonacci numbers, each from the two before it.
fibonacci[0] = 0
fibonacci[1] = 1
loop 8
  var int i
  i = $loopIteration + 1
  fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2]
end

call shout, greeting, 3
greeting = $returnedString[1]

// The greeting as story text, in a window along the bottom of the screen.
layer name="window", file="", width=600, height=48, x=20, y=420, order=1
messageSettings layer="window"
> {greeting}
> {visits}回目の訪問です。
quit
