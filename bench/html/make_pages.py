#!/usr/bin/env python3
"""Writes the saved result pages the parser benchmark reads: pages of the shape the site
serves (navigation, inline styles and scripts, comments, a table of results with links,
sizes and dates, a pager and a side bar), 50 to 100 KB of UTF-8 each. Deterministic."""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ["电影", "高清", "蓝光", "国语", "中字", "合集", "音乐", "无损", "专辑", "纪录片", "动画",
         "游戏", "软件", "教程", "Movie", "1080p", "BluRay", "x264", "FLAC", "Complete", "Season",
         "MKV", "AVI", "Remux", "DTS", "AAC", "Live", "Concert", "Soundtrack", "Documentary"]
EXTS = ["mkv", "avi", "rmvb", "mp4", "mp3", "flac", "ape", "iso", "rar", "zip", "exe"]

SCRIPT = """<script type="text/javascript">
// <![CDATA[
var _hmt = _hmt || [];
(function() {
  var hm = document.createElement("script");
  hm.src = "/js/stat.js?v=" + (new Date()).getTime();
  var s = document.getElementsByTagName("script")[0];
  if (s && s.parentNode != null && s.parentNode.childNodes.length > 0) { s.parentNode.insertBefore(hm, s); }
  for (var i = 0; i < 10 && i < _hmt.length; i++) { if (_hmt[i] < 0) { _hmt[i] = 0; } }
  document.write('<div id="ad_%d" class="ad"><a href="/ad/%d" target="_blank">ad</a></div>');
})();
// ]]>
</script>
"""

STYLE = """<style type="text/css">
body { margin: 0; padding: 0; font: 12px/1.5 "Microsoft YaHei", Tahoma, sans-serif; color: #333; }
table.result { width: 100%%; border-collapse: collapse; } table.result td { padding: 3px 6px; border-bottom: 1px dotted #ccc; }
.nav a, .nav a:visited { color: #06c; text-decoration: none; } .nav a:hover { text-decoration: underline; }
.size { color: #080; white-space: nowrap; } .date { color: #999; } .hot li { float: left; width: 24%%; }
#header_%d { height: 64px; background: url(/img/head_%d.png) no-repeat left top; }
</style>
"""


def title(rng):
    parts = rng.sample(WORDS, rng.randint(3, 7))
    return ".".join(parts) + "." + rng.choice(EXTS)


def size(rng):
    value = rng.uniform(1, 999)
    return "%.2f %s" % (value, rng.choice(["KB", "MB", "GB"]))


def page(rng, rows, side_links, scripts):
    out = []
    w = out.append
    w('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" '
      '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n')
    w('<html xmlns="http://www.w3.org/1999/xhtml">\n<head>\n')
    w('<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />\n')
    w('<title>%s - 搜索结果 - Kestavo</title>\n' % rng.choice(WORDS))
    w('<meta name="keywords" content="%s" />\n' % ",".join(rng.sample(WORDS, 8)))
    w('<meta name="description" content="%s" />\n' % " ".join(rng.sample(WORDS, 12)))
    for k in range(4):
        w('<link rel="stylesheet" type="text/css" href="/css/style%d.css?v=20120%d" />\n' % (k, k))
    w(STYLE % (rng.randint(1, 9), rng.randint(1, 9)))
    for k in range(scripts):
        w(SCRIPT % (k, k))
    w('</head>\n<body>\n<!-- header begin -->\n<div id="header"><table width="960" border="0" '
      'cellspacing="0" cellpadding="0" align="center"><tr><td class="logo"><a href="/">'
      '<img src="/img/logo.gif" width="180" height="60" alt="Kestavo" border="0" /></a></td>\n'
      '<td class="nav"><ul>\n')
    for k in range(24):
        w('  <li><a href="/list/%d.html" title="%s">%s</a></li>\n' % (k, rng.choice(WORDS), rng.choice(WORDS)))
    w('</ul></td></tr></table></div>\n<!-- header end -->\n')
    w('<div class="search"><form name="searchform" method="get" action="/search">'
      '<input type="text" name="q" value="%s" size="40" maxlength="100" />'
      '<select name="c"><option value="0">全部</option><option value="1">视频</option>'
      '<option value="2">音乐</option></select><input type="submit" value="搜索" /></form></div>\n'
      % rng.choice(WORDS))
    w('<table width="960" align="center"><tr><td valign="top" width="720">\n')
    w('<div class="count">找到相关资源 <b>%d</b> 个</div>\n' % rng.randint(1000, 99999))
    w('<table class="result" cellspacing="0" cellpadding="0" border="0" width="100%">\n')
    w('<tr class="head"><th width="30">类型</th><th>名称</th><th width="90">大小</th>'
      '<th width="80">日期</th><th width="50">热度</th></tr>\n')
    for k in range(rows):
        ident = rng.randint(100000, 999999)
        w('<tr class="%s" onmouseover="this.className=\'over\'" onmouseout="this.className=\'%s\'">\n'
          % ("odd" if k % 2 else "even", "odd" if k % 2 else "even"))
        w('  <td class="ico"><img src="/img/ico/%s.gif" width="16" height="16" alt="" /></td>\n'
          % rng.choice(EXTS))
        w('  <td class="name"><a href="/detail/%d.html" target="_blank" title="%s">%s</a>'
          % (ident, title(rng), title(rng)))
        if rng.random() < 0.3:
            w(' <span class="new"><font color="#FF0000">新</font></span>')
        w('</td>\n  <td class="size">%s</td>\n  <td class="date">2012-%02d-%02d</td>\n'
          '  <td class="hot">%d</td>\n</tr>\n'
          % (size(rng), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 9999)))
        if k % 10 == 9:
            w('<!-- ad slot %d --><tr><td colspan="5"><script type="text/javascript">show_ad(%d, "<b>"'
              ' + (%d < 5 ? "a" : "b"));</script></td></tr>\n' % (k, k, k))
    w('</table>\n<div class="pager">')
    for k in range(1, 11):
        w('<a href="/search?q=%s&amp;p=%d">%d</a> ' % (rng.choice(WORDS), k, k))
    w('<a href="/search?p=next">下一页 &gt;</a></div>\n</td>\n<td valign="top" class="side">\n'
      '<h3>热门搜索</h3><ul class="hot">\n')
    for k in range(side_links):
        w('<li><a href="/search?q=%s" title="%s">%s</a></li>\n'
          % (rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS)))
    w('</ul>\n</td></tr></table>\n<!-- footer -->\n<div id="footer"><p>Copyright &copy; 2012 '
      '<a href="/">Kestavo</a> | <a href="/about.html">关于</a> | <a href="/contact.html">联系</a>'
      '</p></div>\n')
    w(SCRIPT % (99, 99))
    w('</body>\n</html>\n')
    return "".join(out)


def main():
    os.makedirs(os.path.join(HERE, "pages"), exist_ok=True)
    for name, seed, rows, side, scripts in [("results-a.html", 1, 90, 60, 3),
                                            ("results-b.html", 2, 130, 90, 4),
                                            ("results-c.html", 3, 170, 120, 6)]:
        text = page(random.Random(seed), rows, side, scripts)
        with open(os.path.join(HERE, "pages", name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        print(name, len(text.encode("utf-8")), "bytes")


if __name__ == "__main__":
    main()
