*> Free format: paragraphs, EVALUATE with stacked WHENs and an
*> added WHEN OTHER, an IF on one line.
identification division.
program-id. qcfree.
data division.
working-storage section.
01 n pic 9 value 0.
01 odd-count pic 9 value 0.
procedure division.
main.                                                  *>@ paragraph=1
    perform classify varying n from 1 by 1 until n > 5
    display "odd " odd-count                           *>@ continuation=1
    goback.
classify.                                              *>@ paragraph=5
    evaluate n                                         *>@ implicit-other=1
        when 1                                         *>@ when=3
        when 3
        when 5
            add 1 to odd-count
        when 2                                         *>@ when=1
            display "two"
    end-evaluate                                       
    if n = 4 display "four" end-if.                    *>@ continuation=5 then=1 implicit-else=4
