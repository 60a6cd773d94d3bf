#!/usr/bin/perl
# Prints the keys of a .ndx, .ntx or .idx as the Perl XBase module (libdbd-xbase-perl) reads
# them, one "record<TAB>key" line each in index order (numbers as Perl prints them, character
# keys without their trailing blanks): the expectations the index readers' tests hold our
# readers to.   index-keys.pl INDEX [TABLE [TYPE]]   (an .ntx needs its table for the key's type;
# an .idx is read as numeric with TYPE N, and a TABLE of "" is none)
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($file, $table, $type) = @ARGV;
die "usage: $0 INDEX [TABLE]\n" unless defined $file;
my %opts;
$opts{'dbf'} = XBase->new($table) || die XBase->errstr if defined $table and $table ne '';
$opts{'type'} = $type if defined $type;
my $index = XBase::Index->new($file, %opts) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) {
    $key =~ s/ +$//;
    print "$record\t$key\n";
}
