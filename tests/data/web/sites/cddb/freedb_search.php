<!DOCTYPE html>
<html><head><title>CD database: search</title></head>
<body>
<form action="search_result.html" method="get">
<p>Words: <input type="text" name="words" value=""></p>
<p><input type="checkbox" name="fields" value="artist"> Artist
<input type="checkbox" name="fields" value="title" checked> Title
<input type="checkbox" name="fields" value="track" checked> Track
<input type="checkbox" name="fields" value="rest" checked> Rest
<input type="submit" value="Search"></p>
</form>
</body></html>
