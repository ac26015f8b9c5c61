// shout TEXT, TIMES: the text followed by as many exclamation marks.
*shout
var string loud
loud = $callString[1]
loop $callInteger[2]
  loud += "！"
end
return loud
