#!/usr/bin/perl
# Sets or deletes one value of the machine registry, the INI file that the
# program reads through QSettings ("/etc/xdg/Quennel Software/registry.ini"
# on an installed system), and leaves every other line as it stands:
# an administrator's values, comments and order survive.
#
#   machine-registry.pl set    FILE 'Software\Quennel Software\Gradelux 6' NAME VALUE
#   machine-registry.pl delete FILE 'Software\Quennel Software\Gradelux 6' NAME
#
# Keys are matched the way QSettings reads them: a section "[A\B]" or
# "[A/B]" and a key "C\D" make the key "A/B/C/D"; "%20" and "%U00FC" stand
# for characters, "[General]" is the top level. Letter case counts. Setting
# rewrites the first line of the key and drops repeats of it; a new key goes
# to the end of the "[Software]" section (made when missing). Deleting drops
# every line of the key; a file left without any value or comment is removed,
# and with it its folder when that is empty. The file is replaced through a
# temporary file beside it, keeping its permissions.
#
# Runs from the package's maintainer scripts with nothing but perl-base.
use strict;
use warnings;

sub usage { print STDERR "usage: $0 set|delete FILE KEY NAME [VALUE]\n"; exit 2; }

my ($action, $file, $key, $name, $value) = @ARGV;
usage() unless defined $name && ($action eq 'set' ? defined $value : $action eq 'delete');

# QSettings' unescaping of section and key names.
sub unescape {
    my ($text) = @_;
    $text =~ s/%U([0-9A-Fa-f]{4})/chr(hex($1))/ge;
    $text =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    $text =~ tr{\\}{/};
    return $text;
}

# Slashes at either end and repeated ones mean nothing to QSettings.
sub normalise {
    my ($path) = @_;
    $path =~ s{/+}{/}g;
    $path =~ s{^/|/$}{}g;
    return $path;
}

# QSettings' escaping of a key below a section: "/" becomes "\", and every
# byte that is not a letter, digit, "-", "_" or "." becomes "%XX" (text
# here is UTF-8 bytes; names in this file are ASCII).
sub escape_key {
    my ($path) = @_;
    return join '\\', map { my $p = $_; $p =~ s/([^A-Za-z0-9_.\-])/sprintf('%%%02X', ord($1))/ge; $p }
        split m{/}, $path;
}

# A value QSettings reads back unchanged: plain when it is harmless, else
# quoted with '"' and '\' escaped.
sub escape_value {
    my ($text) = @_;
    return $text if $text =~ m{^[A-Za-z0-9._:/+\-]*$};
    $text =~ s/(["\\])/\\$1/g;
    return "\"$text\"";
}

my $target = normalise(join '/', map { normalise(unescape($_)) } ($key, $name));

my @lines;
if (open my $in, '<', $file) {
    @lines = <$in>;
    close $in;
} elsif (!$!{ENOENT}) {
    die "$file: $!\n";
}

my @out;
my $section = '';
my $found = 0;
my $deleted = 0;
my $software_end;    # index in @out after the last line of [Software]
for my $line (@lines) {
    if ($line =~ /^\s*\[(.*)\]\s*$/) {
        $section = $1 eq 'General' ? '' : normalise(unescape($1));
        push @out, $line;
        $software_end = scalar @out if $section eq 'Software';
        next;
    }
    if ($line =~ /^\s*([^;#=][^=]*?)\s*=(.*)$/) {
        # (Two steps: "((" in a maintainer script reads to lintian as shell
        # arithmetic.)
        my $prefix = $section eq '' ? '' : "$section/";
        my $full = normalise($prefix . unescape($1));
        if ($full eq $target) {
            if ($action eq 'delete') {
                $deleted = 1;
                next;
            }
            next if $found;
            $found = 1;
            my ($key_text) = $line =~ /^(\s*[^=]*?)\s*=/;
            $line = "$key_text=" . escape_value($value) . "\n";
        }
    }
    push @out, $line;
    $software_end = scalar @out if $section eq 'Software' && $line =~ /\S/;
}

if ($action eq 'set' && !$found) {
    my $relative = $target;
    my $entry = escape_key($relative =~ s{^Software/}{}r) . '=' . escape_value($value) . "\n";
    if ($target =~ m{^Software/} && defined $software_end) {
        splice @out, $software_end, 0, $entry;
    } else {
        push @out, "\n" if @out && $out[-1] =~ /\S/;
        if ($target =~ m{^Software/}) {
            push @out, "[Software]\n", $entry;
        } else {
            push @out, "[General]\n", escape_key($target) . '=' . escape_value($value) . "\n";
        }
    }
}

exit 0 if $action eq 'delete' && !$deleted;

my ($folder) = $file =~ m{^(.*)/[^/]*$};
$folder = '.' unless defined $folder && length $folder;
if ($action eq 'delete' && !grep { /^\s*[^\s\[]/ } @out) {
    unlink $file or die "$file: $!\n";
    rmdir $folder;    # only when empty
    exit 0;
}

my $path = $folder =~ m{^/} ? '' : '.';
for my $part (grep { length } split m{/}, $folder) {
    $path .= "/$part";
    next if -d $path;
    mkdir $path, 0755 or die "$path: $!\n";
}
my $mode = (stat $file)[2];
my $temporary = "$file.new.$$";
open my $out, '>', $temporary or die "$temporary: $!\n";
print {$out} @out;
close $out or die "$temporary: $!\n";
chmod(defined $mode ? ($mode & 07777) : 0644, $temporary);
rename $temporary, $file or die "$file: $!\n";
exit 0;
